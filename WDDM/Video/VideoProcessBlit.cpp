/*
 * Turns a blit record into one run of the board's video-processing engine. The blit translates
 * flags, rectangles and picture controls into a template request and gives the engine a copy. The
 * engine adjusts that copy, fills one register image step by step, writes the image to its group's
 * current command stream and submits it between waits and signals on per-engine objects. The image
 * is kept from run to run and later steps read what earlier ones stored in it, so the order of the
 * steps matters. Init must have succeeded before a run is accepted.
 */
#include "WDDM/Video/VideoProcessBlit.h"

#include <cmath>

#include "WDDM/EngineContextGroup.h"
#include "WDDM/RsDevice.h"
#include "WDDM/RsStateEmitter.h"

// ---------------------------------------------------------------------------
// Picture controls

void OverlayColorControls::Assign(OverlayColorControls* d, const OverlayColorControls& s) {
    // Values whose valid bit is clear come from the neutral set, so the result is defined
    // throughout. uiValid is copied too, which lets ApplyControls tell values that were really
    // given from these fillers.
    const OverlayColorControls n = Neutral();
    d->uiValid = s.uiValid;
    d->uiBrightness = (s.uiValid & kBrightness) ? s.uiBrightness : n.uiBrightness;
    d->uiContrast = (s.uiValid & kContrast) ? s.uiContrast : n.uiContrast;
    d->iHue = (s.uiValid & kHue) ? s.iHue : n.iHue;
    d->uiSaturation = (s.uiValid & kSaturation) ? s.uiSaturation : n.uiSaturation;
    d->uiFifth = (s.uiValid & kFifth) ? s.uiFifth : n.uiFifth;
    d->uiColorEnable = (s.uiValid & kColorEnable) ? s.uiColorEnable : n.uiColorEnable;
}

void OverlayColorControls::Set(OverlayColorControls* d, const OverlayColorControls& s) {
    d->uiValid = 0;
    Assign(d, s);
}

void OverlayColorControls::SetValues(MUINT32 b, MUINT32 c, MINT32 h, MUINT32 s, MUINT32 f, MUINT32 e) {
    *this = OverlayColorControls{b, c, h, s, f, e, 0};
}

// ---------------------------------------------------------------------------
// Request

void VideoProcessRequest::Reset() {
    // The defaults leave the picture unchanged: no brightness offset or hue turn, and gains of 1.
    // A uiMode of 0 also keeps the output parameter off in SetDestination.
    poSource = poSecondReference = poThirdReference = poSpareTarget = poDestination = nullptr;
    oSourceBox = oDestinationBox = VideoBox{0, 0, 0, 1, 1, 1};
    uiMode = 0;
    fBrightness = 0.0f, fContrast = 1.0f, fHue = 0.0f, fSaturation = 1.0f;
    for (int i = 0; i < 3; ++i) {
        auiRangeLow[i] = 0;
        auiRangeHigh[i] = 255;
        aoFilter[i] = ScalerFilter::Choice{2, 0.0f};
    }
}

// ---------------------------------------------------------------------------
// Blit

MBOOL VideoProcessBlit::Init(RsDeviceBase* poDevice) {
    m_oTemplate.SetDeinterlaceMode(0);
    for (int i = 0; i < 3; ++i) m_oTemplate.auiRangeLow[i] = 0, m_oTemplate.auiRangeHigh[i] = 255;
    return m_oEngine.Init(poDevice);
}

// A control whose valid bit is clear leaves the request's value as it was.
void VideoProcessBlit::ApplyControls(VideoProcessRequest* q, const OverlayColorControls& c) {
    if (c.uiValid & OverlayColorControls::kBrightness) {
        // 750 is the neutral point, and each side has its own slope: 0 gives -128, 750 gives 0 and
        // 10000 gives about 127. The cast to signed comes before the subtraction so that values
        // below 750 turn negative instead of wrapping.
        const float d = static_cast<float>(static_cast<MINT32>(c.uiBrightness) - 750);
        q->fBrightness = d < 0.0f ? d * 0.17066666f : d * 0.01372973f;
    }
    if (c.uiValid & OverlayColorControls::kHue) {
        // The remainder of a truncating division: a hue below -360 stays negative.
        const float degrees = static_cast<float>((c.iHue + 360) % 360);
        // A hue of -90 becomes 270 degrees, about 4.71 radians.
        q->fHue = static_cast<float>(M_PI) * degrees / 180.0f;
    }
    // A contrast of 10000 gives a gain of 0.99, and 20000 gives 1.98.
    if (c.uiValid & OverlayColorControls::kContrast) q->fContrast = 1.98f * static_cast<float>(c.uiContrast) / 20000.0f;
    // Colour switched off takes precedence over any saturation value and leaves a grey picture.
    if ((c.uiValid & OverlayColorControls::kColorEnable) && c.uiColorEnable == 0)
        q->fSaturation = 0.0f;
    else if (c.uiValid & OverlayColorControls::kSaturation)
        q->fSaturation = 1.98f * static_cast<float>(c.uiSaturation) / 20000.0f;
}

MBOOL VideoProcessBlit::Run(const VideoProcessBlitRecord* r) {
    if (r == nullptr || (r->usFlags & 0xFF) >= 64) return MTRUE;
    VideoProcessRequest& t = m_oTemplate;
    auto box = [](const MRECT32& m) {
        return VideoBox{static_cast<MUINT32>(m.left),  static_cast<MUINT32>(m.top),    0,
                        static_cast<MUINT32>(m.right), static_cast<MUINT32>(m.bottom), 1};
    };
    t.oSourceBox = box(r->oSource);
    t.oDestinationBox = box(r->oDestination);
    const MUINT32 f = r->usFlags;
    // The bit positions are those of the OverlayInfo flags. Bit 4 or 8 selects deinterlace mode 1;
    // bit 5 then selects codes 1 and 2, for fields interleaved in one frame, over codes 3 and 4.
    // Bit 9, the first field, wins over bit 10. Flags of 0x230, for example, give mode 1 and field
    // code 1.
    if (f & (1u << 4 | 1u << 8)) {
        t.SetDeinterlaceMode(1);
        if (f & (1u << 5)) {
            if (f & (1u << 9))
                t.SetFieldCode(1);
            else if (f & (1u << 10))
                t.SetFieldCode(2);
        } else {
            if (f & (1u << 9))
                t.SetFieldCode(3);
            else if (f & (1u << 10))
                t.SetFieldCode(4);
        }
    } else {
        t.SetDeinterlaceMode(0);
        t.SetFieldCode(0);
    }
    for (ScalerFilter::Choice& c : t.aoFilter) c.uiMode = 2;
    ApplyControls(&t, r->oControls);

    if (r->poSource == nullptr || r->poDestination == nullptr) return MFALSE;
    const MUINT32 sc = r->poSource->GetFormatClass(), dc = r->poDestination->GetFormatClass();
    auto processed = [](MUINT32 c) {
        return c == VideoProcessEngine::kClassRgb || c == VideoProcessEngine::kClassYCbCr;
    };
    if (!processed(sc) || !processed(dc)) return MTRUE;
    // Kind 0 serves both same-class cases, RGB to RGB and YCbCr to YCbCr; the engine passes the
    // destination class to SetConversion beside the kind.
    t.SetConversionKind(sc == dc ? 0 : sc == VideoProcessEngine::kClassYCbCr ? 1 : 2);
    t.poSource = r->poSource;
    t.poSpareTarget = t.poDestination = r->poDestination;
    // The engine's Prepare rewrites boxes, field code and surface pointers in the request it gets.
    // Working on a copy keeps those changes, including pointers to the engine's own surfaces, out
    // of the template.
    VideoProcessRequest copy = t;
    return m_oEngine.Run(&copy);
}

// ---------------------------------------------------------------------------
// Engine set-up and teardown

MBOOL VideoProcessEngine::Init(RsDeviceBase* d) {
    if (d == nullptr || d->GetServices() == nullptr) return MFALSE;
    // Releasing first lets Init be called again on an engine already set up. Each later failure
    // goes through the same Release, which copes with a partly built state.
    Release();
    m_poDevice = d;
    IServices* s = d->GetServices();
    const MUINT32 n = d->EngineCount();
    auto fail = [this] {
        Release();
        return MFALSE;
    };
    // The upper limit keeps the per-engine loops within ahObject.
    if (n == 0 || n > VideoProcessSyncRecord::kMaxEngines) return fail();
    m_poGroup = MNew<EngineContextGroup>(n, d->OptionWord(kOptWordJoinNegated) == 0 ? 1u : 0u);
    if (m_poGroup == nullptr) return fail();
    // Engine indices start at 1 here, while the object array starts at 0; ObjectFor makes the
    // conversion.
    for (MUINT32 e = 1; e <= n; ++e) {
        StreamWriterAux* c = MNew<StreamWriterAux>();
        if (c == nullptr) return fail();
        if (!c->Init(s, 2, e, m_poGroup)) {
            // A context that joined the group belongs to it.
            if (m_poGroup->ContextCount() < e) delete c;
            return fail();
        }
    }
    m_poImage = MNew<VideoProcessRegisters>();
    if (m_poImage == nullptr) return fail();
    *m_poImage = VideoProcessRegisters{};
    m_poImage->Reset();
    m_poSync = MNew<VideoProcessSyncRecord>();
    if (m_poSync == nullptr) return fail();
    *m_poSync = VideoProcessSyncRecord{};
    m_poSync->poServices = s;
    // The count is set before the objects are obtained, so that Release after a partial failure
    // still visits those already held and skips the null entries.
    m_poSync->uiCount = n;
    for (MUINT32 e = 0; e < n; ++e)
        if ((m_poSync->ahObject[e] = s->Reserved1()) == nullptr) return fail();
    return MTRUE;
}

// Reserved2 is called before ok is tested, so one failure does not stop the calls for the
// remaining objects; the failure only shows in the result. Afterwards Run refuses requests, since
// the image and the group are gone.
MBOOL VideoProcessEngine::Release() {
    MBOOL ok = MTRUE;
    if (m_poSync != nullptr) {
        for (MUINT32 e = 0; e < m_poSync->uiCount; ++e)
            if (m_poSync->ahObject[e] != nullptr && m_poSync->poServices != nullptr)
                ok = m_poSync->poServices->Reserved2() && ok;
        MDelete(m_poSync);
        m_poSync = nullptr;
    }
    m_poDevice = nullptr;
    delete m_poGroup;
    m_poGroup = nullptr;
    MDelete(m_poImage);
    m_poImage = nullptr;
    ReleaseCopies();
    ReleaseHistories();
    return ok;
}

namespace {

void FreeSurface(RsSurface*& s) {
    if (s == nullptr) return;
    s->Release();
    delete s;
    s = nullptr;
}

}  // namespace

void VideoProcessEngine::ReleaseHistories() {
    FreeSurface(m_poHistoryA);
    FreeSurface(m_poHistoryB);
}

void VideoProcessEngine::ReleaseCopies() {
    for (RsSurface*& s : m_apoCopy) FreeSurface(s);
}

// The descriptor must be initialised and lie on layer 0; a null surface is refused too.
bool VideoProcessEngine::AllowsEngineAccess(RsSurface* s) {
    if (s == nullptr) return false;
    const Zor::MmSurfDescEx& d = *s->GetDescriptor();
    return d.m_uiLayer == 0 && d.IsInitialised();
}

// ---------------------------------------------------------------------------
// The steps

MBOOL VideoProcessEngine::Run(VideoProcessRequest* q) {
    if (q == nullptr || m_poImage == nullptr || m_poGroup == nullptr) return MFALSE;
    // SetScaleFactors has to precede SetSource, which derives its line count from uiScaleX.
    // Prepare comes before both because it may move and trim the boxes they read.
    if (!Prepare(q) || !SetScaleFactors(*q) || !SetSource(*q) || !SetDestination(*q)) return MFALSE;
    const ColorMatrix::Controls c{q->fBrightness, q->fContrast, q->fHue, q->fSaturation};
    if (!ColorMatrix::SetConversion(&m_poImage->oColor, q->ConversionKind(), q->poDestination->GetFormatClass(), c,
                                    q->auiRangeLow, q->auiRangeHigh))
        return MFALSE;
    if (!SetFilters(*q) || !SetDeinterlace(*q)) return MFALSE;
    SetControl(*q);
    // The image is written only after every step has accepted the request, so no registers of a
    // refused request enter the stream.
    if (!m_poImage->Write(static_cast<StreamWriterAux*>(m_poGroup->GetCurrent()))) return MFALSE;
    return Submit();
}

MBOOL VideoProcessEngine::MakeCopies(const VideoProcessRequest& q) {
    RsSurface* const present[kCopies] = {q.poSource, q.poSecondReference, q.poThirdReference};
    const MUINT32 w = q.oSourceBox.Width(), h = q.oSourceBox.Height(), format = q.poSource->GetFormat();
    // Slot 0 stands for the size and format of the whole set, because the copies are created
    // together with the same values. The loop below adds that each surface present in this request
    // must also have its copy.
    bool reuse = m_apoCopy[0] != nullptr && m_apoCopy[0]->GetFormat() == format && m_apoCopy[0]->GetWidth() == w &&
                 m_apoCopy[0]->GetHeight() == h;
    for (MUINT32 i = 1; i < kCopies && reuse; ++i) reuse = present[i] == nullptr || m_apoCopy[i] != nullptr;
    if (reuse) return MTRUE;
    ReleaseCopies();
    for (MUINT32 i = 0; i < kCopies; ++i) {
        if (present[i] == nullptr) continue;
        m_apoCopy[i] = m_poDevice->CreateSurface(q.poSource->Kind(), format, w, h, 1, 1, nullptr);
        if (m_apoCopy[i] == nullptr) {
            ReleaseCopies();
            return MFALSE;
        }
    }
    return MTRUE;
}

MBOOL VideoProcessEngine::Prepare(VideoProcessRequest* q) {
    if (q->poSource == nullptr || q->poDestination == nullptr) return MFALSE;
    VideoBox& b = q->oSourceBox;
    // SetSource accepts only boxes that start at 0, 0, so any other box is first copied to the
    // corner of surfaces owned by the engine. The references go through the same box to stay
    // aligned with the source. An empty or reversed box is refused before its unsigned width and
    // height are used.
    if (b.uiLeft != 0 || b.uiTop != 0) {
        if (b.uiRight <= b.uiLeft || b.uiBottom <= b.uiTop || !MakeCopies(*q)) return MFALSE;
        RsSurface** const surfaces[kCopies] = {&q->poSource, &q->poSecondReference, &q->poThirdReference};
        const RsBox from{static_cast<MINT32>(b.uiLeft),  static_cast<MINT32>(b.uiTop),    0,
                         static_cast<MINT32>(b.uiRight), static_cast<MINT32>(b.uiBottom), 1};
        const RsBox to{0, 0, 0, static_cast<MINT32>(b.Width()), static_cast<MINT32>(b.Height()), 1};
        for (MUINT32 i = 0; i < kCopies; ++i) {
            if (*surfaces[i] == nullptr) continue;
            RsCopyRequest r = RsCopyRequest::Plain(*surfaces[i], from, to);
            if (!m_apoCopy[i]->Copy(&r)) return MFALSE;
            *surfaces[i] = m_apoCopy[i];
        }
        const bool odd = (b.uiTop & 1) != 0;
        b = VideoBox{0, 0, 0, b.Width(), b.Height(), 1};
        if (odd && (q->FieldCode() == 1 || q->FieldCode() == 2)) q->SetFieldCode(3 - q->FieldCode());
    }
    m_poImage->oDeviceAddress = SurfaceAddress{0, 0};
    if ((m_poDevice->OptionWord(kOptWordDevice) & 1) && m_poDevice->StatusSurface() != nullptr &&
        !m_poDevice->StatusSurface()->GetLocation(kAccessShared, &m_poImage->oDeviceAddress, nullptr, nullptr))
        return MFALSE;
    // Later steps fill only the slots and addresses their mode needs, so leftovers of an earlier
    // run are cleared here. Submit also relies on unused slots being empty when it looks for
    // surfaces to synchronise with.
    for (VideoProcessRegisters::Plane& p : m_poImage->aoInput)
        p = VideoProcessRegisters::Plane{0, SurfaceAddress{0, 0}};
    m_poImage->oDestAddress = m_poImage->oHistoryAAddress = m_poImage->oHistoryBAddress = SurfaceAddress{0, 0};
    // Only an odd width is changed, by rounding both edges down: 3 to 10 becomes 2 to 10, and 0 to
    // 7 becomes 0 to 6.
    auto even = [](VideoBox& x) {
        if (x.Width() & 1) x.uiLeft &= ~1u, x.uiRight &= ~1u;
    };
    if (q->poSource->GetFormatClass() == kClassYCbCr) even(q->oSourceBox);
    if (q->poDestination->GetFormatClass() == kClassYCbCr) even(q->oDestinationBox);
    const bool single = q->FieldCode() == 1 || q->FieldCode() == 2;
    const bool planar = IsPlanarVideoFormat(q->poSource->GetFormat());
    const MUINT32 h = b.Height();
    // The height drops to a multiple of 2 for an interleaved single field or a planar format, and
    // to a multiple of 4 when both hold. 486 lines become 484 in the second case and stay 486 in
    // the first.
    const MUINT32 rounded = single && planar ? h & ~3u : single != planar ? h & ~1u : h;
    b.uiBottom = b.uiTop + rounded;
    return MTRUE;
}

MBOOL VideoProcessEngine::SetScaleFactors(const VideoProcessRequest& q) {
    MUINT32 sh = q.oSourceBox.Height();
    // Without deinterlacing, a single field supplies only every second line. 480 source lines then
    // count as 240, and for 480 destination lines the step is half a source line.
    if (q.DeinterlaceMode() == 0 && (q.FieldCode() == 1 || q.FieldCode() == 2)) sh /= 2;
    return VideoScaling::ComputeStep(q.oSourceBox.Width(), q.oDestinationBox.Width(), &m_poImage->uiScaleX,
                                     &m_poImage->uiOffsetX) &&
           VideoScaling::ComputeStep(sh, q.oDestinationBox.Height(), &m_poImage->uiScaleY, &m_poImage->uiOffsetY);
}

// The locations are all fetched before the image is touched, so a failure leaves the slot as it
// was. The line offset that selects the field goes to each of the three plane entries.
MBOOL VideoProcessEngine::SetInputSlot(MUINT32 slot, RsSurface* s, MUINT32 offset) {
    if (s == nullptr || slot >= VideoProcessRegisters::kSlots) return MFALSE;
    SurfaceAddress plane[3] = {{0, 0}, {0, 0}, {0, 0}};
    if (!s->GetLocation(kAccessSource, &plane[0], nullptr, nullptr)) return MFALSE;
    const bool yv12 = s->GetFormat() == 60;
    if (s->IsMultiPlane()) {
        RsSurface* p1 = s->GetPlane(1);
        if (p1 == nullptr || !p1->GetLocation(kAccessSource, &plane[1], nullptr, nullptr)) return MFALSE;
        if (yv12) {
            RsSurface* p2 = s->GetPlane(2);
            if (p2 == nullptr || !p2->GetLocation(kAccessSource, &plane[2], nullptr, nullptr)) return MFALSE;
        }
    }
    VideoProcessRegisters::Plane* e = &m_poImage->aoInput[slot * VideoProcessRegisters::kPlanes];
    // For format 60 planes 1 and 2 change places in the registers. Other formats use plane 1 as it
    // is, which stays an empty address for a single-plane surface, and leave the third entry
    // empty.
    e[0] = {offset, plane[0]};
    e[1] = {offset, yv12 ? plane[2] : plane[1]};
    e[2] = {offset, yv12 ? plane[1] : SurfaceAddress{0, 0}};
    return MTRUE;
}

MBOOL VideoProcessEngine::SetSource(const VideoProcessRequest& q) {
    RsSurface* s = q.poSource;
    const VideoBox& b = q.oSourceBox;
    if (s == nullptr || !s->IsLocationValid(18) || !AllowsEngineAccess(s)) return MFALSE;
    const MUINT32 w = b.Width(), h = b.Height();
    // These limits also protect the packing below: neither size can be 0 when 1 is subtracted, and
    // 8192 is the largest that fits.
    if (b.uiLeft != 0 || b.uiTop != 0 || b.uiRight < b.uiLeft || b.uiBottom < b.uiTop || w < 16 || w > 8192 || h < 6 ||
        h > 8192 || b.uiRight > s->GetWidth() || b.uiBottom > s->GetHeight())
        return MFALSE;
    const MUINT32 option = m_poDevice->OptionWord(49);
    // Sizes are stored less one, so 1920 by 1080 without the extra width gives 0x0437077F. The
    // largest width plus 336 gives 8527, which still fits the 14-bit field.
    m_poImage->uiSourceSize = ((w - 1 + ((option & 8) ? 336 : 0)) & 0x3FFF) | ((h - 1) & 0x1FFF) << 16;
    SurfaceAddress a{0, 0};
    MUINT32 pitch = 0;
    if (!s->GetLocation(kAccessSource, &a, &pitch, nullptr)) return MFALSE;
    MUINT32 lineValue = 0;
    if (s->IsMultiPlane()) {
        RsSurface* p1 = s->GetPlane(1);
        SurfaceAddress a1{0, 0};
        MUINT32 pitch1 = 0;
        if (p1 == nullptr || !p1->GetLocation(kAccessSource, &a1, &pitch1, nullptr)) return MFALSE;
        // One register serves both planes: the low 25 bits stay those of the first plane, and the
        // upper 7 come from the second.
        if (s->GetFormat() != 60) pitch = (pitch & 0x01FFFFFF) | (pitch1 & 0xFE000000u);
        // The second plane's first line, counted in rows of the first plane.
        const MUINT32 rowBytes = s->GetDescriptor()->m_uiPitch;
        // A difference of 2088960 with a pitch of 1920 gives 1088. The value stays 0 when the
        // pitch is 0 or the second plane lies before the first, where the unsigned subtraction
        // would wrap.
        if (rowBytes != 0 && a1.Field() >= a.Field()) lineValue = (a1.Field() - a.Field()) / rowBytes;
    }
    m_poImage->uiSourcePitch = pitch;
    const MUINT32 k = q.DeinterlaceMode() != 0 ? 0x340000 : 0x60000;
    // A sum in 16.16 rounded up to whole lines. At a step of 1.0 this gives 7 without
    // deinterlacing and 53 with it, so ChooseChunkWidth is limited to 304 or 230 pixels.
    const MUINT32 lines = (m_poImage->uiScaleX + k + 0xFFFF) >> 16;
    MUINT32 chunk = 0;
    if (!VideoScaling::ChooseChunkWidth(w, lines, s->GetFormatClass() == kClassYCbCr, &chunk)) return MFALSE;
    m_poImage->uiSourceChunk = ((chunk - 1) & 0x1FF) | (lineValue & 0x3FFF) << 16;
    // The references hold the opposite field to the source, so exactly one side gets the offset
    // for codes 1 and 2. Codes 3 and 4 use no offset.
    const MUINT32 own = q.FieldCode() == 2 ? 4 : 0, refs = q.FieldCode() == 1 ? 4 : 0;
    switch (q.DeinterlaceMode()) {
    case 0: return SetInputSlot(0, s, own);
    case 1: return SetInputSlot(1, s, own);
    default:
        // The remaining modes need both references: the source sits in slot 1, between the third
        // reference in slot 0 and the second reference in slot 2.
        if (q.poThirdReference == nullptr || q.poSecondReference == nullptr) return MFALSE;
        return SetInputSlot(1, s, own) && SetInputSlot(0, q.poThirdReference, refs) &&
               SetInputSlot(2, q.poSecondReference, refs);
    }
}

MBOOL VideoProcessEngine::SetDestination(const VideoProcessRequest& q) {
    RsSurface* d = q.poDestination;
    const VideoBox& b = q.oDestinationBox;
    if (d == nullptr || !AllowsEngineAccess(d) || d->GetWidth() < b.uiRight || d->GetHeight() < b.uiBottom)
        return MFALSE;
    m_poImage->uiDestOrigin = (b.uiLeft & 0x3FFF) | (b.uiTop & 0x1FFF) << 16;
    if (!d->GetLocation(kAccessDestination, &m_poImage->oDestAddress, &m_poImage->uiDestPitch, nullptr)) return MFALSE;
    m_poImage->uiDestOffset = q.DestinationKind() == 2 ? 4 : 0;
    // Bit 10 marks the 10-bit value as present, so an enabled value of 0 still differs from a
    // disabled one.
    m_poImage->uiOutputParam = (q.uiMode & VideoProcessRequest::kOutputEnable)
                                   ? ((q.uiMode >> VideoProcessRequest::kOutputShift) & 0x3FF) | 1u << 10
                                   : 0;
    return MTRUE;
}

MBOOL VideoProcessEngine::SetFilters(const VideoProcessRequest& q) {
    return ScalerFilter::Choose(m_poImage->auiFilter, m_poDevice->OptionWord(49), q.aoFilter, q.oSourceBox.Width(),
                                q.oDestinationBox.Width(), q.oSourceBox.Height(), q.oDestinationBox.Height());
}

MBOOL VideoProcessEngine::CreateHistorySurfaces(MUINT32 w, MUINT32 h, bool bOnlyB) {
    ReleaseHistories();
    // A 720 by 480 source gives 4592 by 60. Multiplying before dividing keeps quarters of 25 from
    // being lost, and the height rounds up so that a last partial group of 8 lines is covered.
    const MUINT32 width = w * 25 / 4 + 92, height = (h + 7) / 8;
    auto make = [&](RsSurface*& s) {
        s = m_poDevice->CreateSurface(17, 43, width, height, 1, 1, nullptr);
        if (s == nullptr) return false;
        // The surface is filled before its first use, so deinterlacing does not begin with
        // undefined history.
        RsFillRequest f{};
        f.oBox = RsBox{0, 0, 0, static_cast<MINT32>(width), static_cast<MINT32>(height), 1};
        return s->Fill(&f) != 0;
    };
    if ((!bOnlyB && !make(m_poHistoryA)) || !make(m_poHistoryB)) {
        ReleaseHistories();
        return MFALSE;
    }
    return MTRUE;
}

MBOOL VideoProcessEngine::SetDeinterlace(const VideoProcessRequest& q) {
    const MUINT32 mode = q.DeinterlaceMode();
    if (mode == 0) {
        m_poImage->uiDeinterlace = 0;
        // Dropping the history here means that a later deinterlaced run starts from newly filled
        // surfaces.
        ReleaseHistories();
        return MTRUE;
    }
    if (q.poSource->GetFormatClass() != kClassYCbCr) {
        ReleaseHistories();
        return MFALSE;
    }
    const bool two = mode != 1;
    const MUINT32 fc = q.FieldCode();
    const MUINT32 topFirst = (fc == 1 || fc == 3) ? 1u << 5 : 0;
    m_poImage->uiDeinterlace = two ? (1u << 12 | 1u << 19 | 1u << 6 | 1u << 11 | 1u | topFirst)
                                   : (1u << 12 | 1u << 13 | 1u << 18 | 1u << 19 | topFirst);
    // The histories carry over from run to run and are created on demand. Mode 1 needs only B; a
    // change to a mode with two histories finds A missing and makes both anew.
    if (m_poHistoryB == nullptr || (two && m_poHistoryA == nullptr))
        if (!CreateHistorySurfaces(q.poSource->GetWidth(), q.poSource->GetHeight(), !two)) return MFALSE;
    if (two && !m_poHistoryA->GetLocation(kAccessHistory, &m_poImage->oHistoryAAddress, nullptr, nullptr))
        return MFALSE;
    if (!m_poHistoryB->GetLocation(kAccessHistory, &m_poImage->oHistoryBAddress, nullptr, nullptr)) return MFALSE;
    m_poImage->uiHistoryAOffset = m_poImage->uiHistoryBOffset = 0;
    return MTRUE;
}

void VideoProcessEngine::SetControl(const VideoProcessRequest& q) {
    const MUINT32 fc = q.FieldCode(), dk = q.DestinationKind();
    MUINT32 c = 1u | 1u << 6 | 1u << 10 | 1u << 16 | 1u << 17 | 1u << 19 | 1u << 31;
    if (q.DeinterlaceMode() != 0) c |= 1u << 1;
    // Only codes 1 and 2 count as fields interleaved in a frame. Prepare may have exchanged the
    // two, but that does not affect this bit.
    if (fc == 1 || fc == 2) c |= 1u << 3;
    if (IsPlanarVideoFormat(q.poSource->GetFormat())) c |= 1u << 5;
    if (dk == 1 || dk == 2) c |= 1u << 14;
    if (q.poDestination->GetFormatClass() == kClassYCbCr) c |= 1u << 18;
    m_poImage->uiControl = c;
}

// ---------------------------------------------------------------------------
// Submission

bool VideoProcessEngine::NeedsSync(RsResourceBase* a) {
    if (a == nullptr) return false;
    // Kind 25, or a value other than 1 in flag bits 2 and 3, calls for synchronisation without
    // asking whether the resource is busy. Flags of 0x4 lead on to IsBusy, while 0x8 returns true
    // here.
    if (a->m_uiKind == 25 || ((a->m_uiFlags >> 2) & 3) != 1) return true;
    return a->IsBusy() != 0;
}

// An engine index outside 1 to uiCount yields null instead of reading past the array.
MHANDLE VideoProcessEngine::ObjectFor(CommandStreamBase* c) const {
    const MUINT32 e = c->GetEngineIndex();
    return e >= 1 && e <= m_poSync->uiCount ? m_poSync->ahObject[e - 1] : nullptr;
}

MBOOL VideoProcessEngine::SignalAll(EngineContextGroup* g) {
    MBOOL ok = MTRUE;
    for (MUINT32 i = 0; i < g->ContextCount(); ++i) {
        MHANDLE h = ObjectFor(g->Context(i));
        // SignalSync stands before ok in the expression so that every context signals even after
        // one has failed.
        ok = g->Context(i)->SignalSync(1, &h, MFALSE) && ok;
    }
    return ok;
}

MBOOL VideoProcessEngine::WaitAll(EngineContextGroup* g) {
    for (MUINT32 i = 0; i < g->ContextCount(); ++i) {
        MHANDLE h = ObjectFor(g->Context(i));
        if (!g->Context(i)->WaitSync(1, &h)) {
            // The signals are still issued after a failed wait, so that waits already made on
            // other engines are matched.
            SignalAll(g);
            return MFALSE;
        }
    }
    return MTRUE;
}

// The device's streams and this group use the same object for a given engine, and that is what
// orders their work. The group waits before its flush and signals after it, so its commands run
// between the device's earlier and later ones.
MBOOL VideoProcessEngine::Submit() {
    RsStateEmitter* e = m_poDevice->Emitter();
    if (e != nullptr) e->Flush(1);
    if (IsEmptyAddress(m_poImage->oDestAddress)) return MFALSE;
    // Only an address of the resource kind carries an allocation record; for others the null
    // result makes NeedsSync answer false.
    auto allocation = [](const SurfaceAddress& a) {
        return a.Kind() == kSurfAddrResource ? static_cast<RsResourceBase*>(a.Record()) : nullptr;
    };
    // A group with several engines synchronises in any case. Otherwise the first plane of each
    // filled slot is checked, then the destination, stopping at the first that needs it.
    bool sync = m_poGroup->IsMultiEngine() != 0;
    for (MUINT32 s = 0; s < VideoProcessRegisters::kSlots && !sync; ++s) {
        const SurfaceAddress& a = m_poImage->aoInput[s * VideoProcessRegisters::kPlanes].oAddress;
        if (!IsEmptyAddress(a)) sync = NeedsSync(allocation(a));
    }
    if (!sync) sync = NeedsSync(allocation(m_poImage->oDestAddress));
    EngineContextGroup* device = m_poDevice->WriterSet();
    if (sync && device != nullptr) {
        if (e != nullptr) e->Flush(1);
        // This pass through the device's contexts puts the work already in its streams ahead of
        // the group's wait below.
        if (!WaitAll(device) || !SignalAll(device)) return MFALSE;
    }
    if (m_poDevice->EngineCount() > 1) m_poGroup->EndSection();
    if (!WaitAll(m_poGroup)) return MFALSE;
    CommandStreamBase* current = m_poGroup->GetCurrent();
    if (current == nullptr || !static_cast<StreamWriterAux*>(current)->FlushThroughGroup()) return MFALSE;
    // The signal must follow the flush; issued earlier, it would let waiting streams go on before
    // the frame has been processed.
    if (!SignalAll(m_poGroup)) return MFALSE;
    if (device == nullptr) return MTRUE;
    // The device's contexts wait in turn, even when no synchronisation was needed beforehand, so
    // that their later commands find the finished destination. The signal that follows frees the
    // objects for the next run.
    return WaitAll(device) && SignalAll(device);
}
