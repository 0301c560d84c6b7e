// The blit engine's copy operations: one rectangle copy that may read and
// write surfaces as elements of 8 to 128 bits, drawn at once or prepared for
// a batch of rectangle records; the batch sender; and what is built on them
// (planes, fields, line interleaving, element copies) and the fill.
//
// Where the engine's state lies in the record: the program part's control
// word is the pixel stage's register 0x88, its class byte the low three bits
// of 0x89, its orientation word 0xC1; the draw part's command word is 0xF0,
// its primitive-mode bits the low two bits of 0xEF, its draw control word
// 0xD7, and its draw offset, source origin, destination origin and extent
// words 0xEC, 0xF2, 0xF3 and 0xF4; texture record 0 is unit 0.
#include <cstring>

#include "WDDM/Blit/BlitEngine.h"
#include "WDDM/RsDevice.h"
#include "WDDM/RsStateEmitter.h"
#include "WDDM/Resources/RsSurface.h"

namespace B1 = Group1Blocks;
namespace BU = UnitBlocks;
namespace B4 = Group4Blocks;
namespace B6 = Group6Blocks;

namespace {

constexpr MUINT32 kLinearFlag = 0x20000000u;
constexpr MUINT32 kFillBase = 0x400u;
constexpr MUINT32 kFillCommand = 0x06000000u;
constexpr MUINT32 kStartReg = 0xFC;
constexpr MUINT32 kFillValueIndex = 0x514E4C4Bu;
// Slots of the scratch surfaces.
constexpr MUINT32 kLineScratch = 1;

// The command word's size flags by the destination's bits per element.
constexpr MUINT32 SizeFlags(MUINT32 bpp) { return bpp <= 8 ? 0x10000000u : bpp <= 32 ? 0x08000000u : 0; }
// Each half keeps the low 16 bits, so negative numbers pass in two's complement: -16 and -8 pack
// to 0xFFF8FFF0.
constexpr MUINT32 Pack16(MINT64 lo, MINT64 hi) {
    return (static_cast<MUINT32>(lo) & 0xFFFF) | (static_cast<MUINT32>(hi) & 0xFFFF) << 16;
}
// The render-target format word's register format.
constexpr MUINT32 RegisterFormat(MUINT32 uiTargetWord) { return uiTargetWord >> 25; }
bool Linear(RsSurface* s) { return s->GetDescriptor()->m_eMode == 0; }

template <class T>
void Set(T& field, T value, MUINT32& dirty, MUINT32 bit) {
    if (field != value) {
        field = value;
        dirty |= bit;
    }
}

// The element flags and entry of a copy by an element size.
struct ElementChoice {
    MUINT32 uiFlags;
    MUINT32 uiEntry;
};
// Both halves of the flags hold 128 divided by the element size, the source in the low half and
// the destination in the high one: 32 bits give 0x40004. Entry 0 serves up to 32 bits, entry 1 the
// two wider sizes. Other sizes are refused and leave the output unwritten.
bool ElementsOf(MUINT32 bpp, ElementChoice* out) {
    switch (bpp) {
    case 8: *out = {0x100010, 0}; return true;
    case 16: *out = {0x80008, 0}; return true;
    case 32: *out = {0x40004, 0}; return true;
    case 64: *out = {0x20002, 1}; return true;
    case 128: *out = {0x10001, 1}; return true;
    default: return false;
    }
}

}  // namespace

// Describes the surface's memory again as elements ratio times as wide, with the width divided to
// match: an 8-bit surface of 1024 columns seen as 32-bit elements has 256. The view is accepted
// only if its pitch equals the surface's, or each line after the first would start at the wrong
// address.
bool BlitEngine::MakeView(RsSurface* s, const BlitElement& e, MUINT32 ratio, Zor::MmSurfDescEx* v) {
    const Zor::MmSurfDescEx& d = *s->GetDescriptor();
    std::memset(v, 0, sizeof *v);
    Zor::SurfDescInitOpt o{};
    o.m_auiWord[0] = Zor::SurfDescInitOpt::PackWord0(s->GetWidth() / ratio, d.m_eMode, d.m_eLevel, e.uiFormat);
    o.m_auiWord[1] = Zor::SurfDescInitOpt::PackWord1(s->GetHeight(), 1, 0);
    // The render core lays a descriptor out only under a memory
    // configuration: the view takes its surface's.
    o.m_auiWord[12] = d.m_uiMEMCONFIG;
    v->Init(o);
    return v->IsInitialised() && v->m_uiPitch == d.m_uiPitch;
}

// Closes a draw by writing the engine index to register 0xFC. The wait for read sources goes in
// before that packet and the stamp after it. Nothing is reported: without a writer or room, or
// with an unsubmittable stream, it simply returns.
void BlitEngine::Fence(bool bWaitAndStamp) {
    StreamWriterSubclass* w = m_poDevice->GetMainWriter();
    RsStateEmitter* e = m_poDevice->Emitter();
    if (w == nullptr || e == nullptr || w->IsUnsubmittable()) return;
    if (bWaitAndStamp) e->WaitForReadSources();
    if (!w->Room(3)) return;
    {
        RsPacket p(*w);
        p.Index(RegIndex(kStartReg)).Data(w->GetEngineIndex());
        p.End();
    }
    if (bWaitAndStamp) e->StampReferencedResources();
    w->MarkSubmissionStart();
}

// Sets the record up for a copy in one of two ways. Without kListMode it checks the rectangles,
// fills in the rectangle words, emits and fences. With kListMode it stops after the setup, and
// DrawRectList has to follow before anything else changes the record, since it emits what was
// prepared here.
MBOOL BlitEngine::BlitRect(const BlitRectRequest& q) {
    RsSurface* S = q.poSource;
    RsSurface* D = q.poDestination;
    if (S == nullptr || D == nullptr || m_poDevice == nullptr || m_poDevice->Emitter() == nullptr) return MFALSE;
    if (S == D) return MFALSE;
    BlitAccess access(S, D);
    const bool list = (q.uiFlags & BlitRectRequest::kListMode) != 0;
    if (!list) {
        // The limits are compared in 64 bits, so a large unsigned size does not turn negative.
        // Empty rectangles pass, since left may equal right.
        auto inside = [](const MINT32* r, RsSurface* s) {
            return r[0] >= 0 && r[1] >= 0 && r[0] <= r[2] && r[1] <= r[3] && MINT64(r[2]) <= MINT64(s->GetWidth()) &&
                   MINT64(r[3]) <= MINT64(s->GetHeight());
        };
        if (q.piSourceRect != nullptr) {
            if (!inside(q.piSourceRect, S) || !inside(q.piDestRect != nullptr ? q.piDestRect : q.piSourceRect, D))
                return MFALSE;
        } else if (S->GetWidth() != D->GetWidth() || S->GetHeight() != D->GetHeight()) {
            return MFALSE;
        }
    }
    if (S->GetFormatClass() == 1 || D->GetFormatClass() == 1 || S == D) return MFALSE;

    HwStateRecordWithParts& s = m_oProgram.State();
    // Drops the vertex streams that a block or point draw left in the record and makes unit 0 the
    // only texture.
    s.g4.uiTextureCount = 0;
    s.g4.uiUnitCount = 1;
    s.g4.uiAuxUnitCount = 0;
    s.units[0].uiDirty |= BU::Flag(BU::kTexture);
    MUINT32 bpp = D->GetBitsPerPixel();

    const MUINT32 flags =
        (q.uiFlags & BlitRectRequest::kOwnElements) ? q.uiElementFlags : Entry(q.uiEntry).uiElementFlags;
    // Bits 0-4 choose the source element and bits 16-20 the destination's; an element of 0 bits
    // means that the surface is used in its own format.
    const BlitElement se = BlitElementOf(flags & 0x1F), de = BlitElementOf((flags >> 16) & 0x1F);
    Zor::MmSurfDescEx sv, dv;
    MUINT32 rd = 1;
    if (se.uiBits != 0) {
        const MUINT32 b = S->GetBitsPerPixel();
        if (b == 0 || se.uiBits < b || !MakeView(S, se, se.uiBits / b, &sv)) return MFALSE;
    }
    if (de.uiBits != 0) {
        if (bpp == 0 || de.uiBits < bpp) return MFALSE;
        rd = de.uiBits / bpp;
        if (!MakeView(D, de, rd, &dv)) return MFALSE;
        bpp = de.uiBits;
    }

    MINT32 sx = 0, sy = 0, dx = 0, dy = 0, wf = 0, hf = 0;
    if (!list) {
        if (q.piSourceRect != nullptr) {
            const MINT32* r = q.piSourceRect;
            const MINT32* t = q.piDestRect != nullptr ? q.piDestRect : r;
            sx = r[0], sy = r[1], dx = t[0], dy = t[1];
            // Left less right, so the extents are negative: a 16 by 8 rectangle gives -16 and -8.
            // They come from the destination rectangle; the source gives only its origin, so the
            // copy does not scale.
            wf = t[0] - t[2], hf = t[1] - t[3];
        } else {
            const MUINT32 w = D->GetWidth();
            wf = -static_cast<MINT32>(de.uiBits != 0 ? w / rd : w);
            hf = -static_cast<MINT32>(D->GetHeight());
        }
        if (q.uiFlags & BlitRectRequest::kByteOffset) {
            const Zor::MmSurfDescEx& d = se.uiBits != 0 ? sv : *S->GetDescriptor();
            const MUINT32 bits = se.uiBits != 0 ? se.uiBits : S->GetBitsPerPixel();
            if (!Linear(S) || d.m_uiPitch == 0 || bits == 0) return MFALSE;
            // With a pitch of 256, 32-bit elements and an offset of 520 bytes this adds 2 lines
            // and, from the 8 bytes left over, 2 columns. The division holds only for linear
            // surfaces, hence the test above.
            sy += static_cast<MINT32>(q.uiByteOffset / d.m_uiPitch);
            sx += static_cast<MINT32>((q.uiByteOffset % d.m_uiPitch) * 8 / bits);
        }
        MUINT32 pair[2] = {static_cast<MUINT32>(sx), static_cast<MUINT32>(sy)};
        const MUINT32 extent[2] = {static_cast<MUINT32>(wf), static_cast<MUINT32>(hf)};
        RsOrientation::AddOffset(q.uiOrientation, pair, extent);
        sx = static_cast<MINT32>(pair[0]), sy = static_cast<MINT32>(pair[1]);
    }

    // The render target.
    if (!D->GetLocation(7, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr)) return MFALSE;
    // The address stays the surface's own and only the format word comes from the view. It has to
    // be replaced before register 0x89 is worked out from it below.
    if (de.uiBits != 0) s.g6.auColorTargetReg[0] = dv.GetLocationRecord(8).m_uiWord1;
    s.g6.uiColorTargetCount = s.g6.uiColorTargetCount != 0 ? s.g6.uiColorTargetCount : 1;
    s.g6.uiDirty |= B6::Flag(B6::kColorTarget);

    // The program part.
    MUINT32 programDirty = (s.g4.uiInUse & B4::Flag(B4::kControl)) ? 0 : 1;
    Set(s.g4.uiReg89, (s.g4.uiReg89 & ~7u) | BlitFormatClass(RegisterFormat(s.g6.auColorTargetReg[0])), programDirty,
        1);
    Set(s.g4.uiRegC1, q.uiOrientation, programDirty, 1);
    Set(s.g4.uiReg88, (s.g4.uiReg88 & ~0x1FFFFu) | Entry(q.uiEntry).uiInputMask, programDirty, 1);
    s.g4.uiDirty |= programDirty;
    s.g4.uiCacheStamp = 0xFFFFFFFFu;

    // The draw part.
    s.g1.uiRegD7 = 0;
    s.g1.uiRegF0 = Entry(q.uiEntry).uiStart << 16 | (Linear(D) ? kLinearFlag : 0) | SizeFlags(bpp);
    s.g1.uiDirty |= B1::Flag(B1::kControl);
    if (!list) {
        s.g1.uiRegF2 = Pack16(sx, sy);
        s.g1.uiRegF3 = Pack16(dx, dy);
        s.g1.uiRegF4 = Pack16(wf, hf);
        s.g1.uiDirty |= B1::Flag(B1::kRectangle);
    }

    // Texture record 0: the source, with its view's size words.
    HwStateGroup2& u = s.units[0];
    if (!S->GetLocation(1, &u.oTexture, &u.uiReg79, &u.uiReg7A)) return MFALSE;
    // The texture address is the surface's, but the size words must count elements of the view, or
    // the columns would be addressed in the narrower unit.
    if (se.uiBits != 0) {
        const SurfaceLocation& l3 = sv.GetLocationRecord(3);
        u.uiReg79 = l3.m_uiWord1;
        u.uiReg7A = l3.m_uiWord2;
    }
    u.uiDirty |= BU::Flag(BU::kTexture);

    s.r.uiKind = list ? 6 : 1;
    s.r.bProgramPartsChanged = s.r.bContextPartsChanged = 1;
    if (!list) {
        if (!m_poDevice->Emitter()->Emit(&s.r, 1, 0)) return MFALSE;
        Fence();
    }
    return MTRUE;
}

// Sends the records with the state that BlitRect prepared in list mode, in as many chunks as the
// command buffer needs. The record is emitted again ahead of every chunk, so each one also stands
// after a flush.
MBOOL BlitEngine::DrawRectList(const ::BlitRect* poRects, MUINT32 n) {
    static_assert(sizeof(::BlitRect) == sizeof(RsCopyRect));
    RsStateEmitter* e = m_poDevice != nullptr ? m_poDevice->Emitter() : nullptr;
    StreamWriterSubclass* w = m_poDevice != nullptr ? m_poDevice->GetMainWriter() : nullptr;
    if (e == nullptr || w == nullptr) return MFALSE;
    HwStateRecord& r = m_oProgram.Record();
    r.uiKind = 6;
    // An empty list succeeds before the pointer is looked at, so callers may pass a count of 0
    // without records.
    if (n == 0) return MTRUE;
    if (poRects == nullptr) return MFALSE;
    MUINT32 sent = 0;
    bool flushed = false;
    while (sent < n) {
        r.uiKind6Count = 0;
        // The record, then the packet's five dwords and three per rectangle.
        const MUINT64 need = MUINT64(r.GetDwordCount()) + 5;
        const MUINT32 space = w->FreeDwords();
        // With 1000 dwords free and a record of 95, need is 100 and 300 rectangles fit. At or
        // below need the result is 0 and the subtraction, which would wrap, is skipped.
        const MUINT64 fit = space > need ? (space - need) / 3 : 0;
        if (fit == 0) {
            // A fresh buffer that holds no rectangle never will.
            if (flushed || !e->Flush(1)) return MFALSE;
            flushed = true;
            continue;
        }
        flushed = false;
        MUINT64 chunk = n - sent;
        if (chunk > fit) chunk = fit;
        if (chunk > 0x10000) chunk = 0x10000;  // the draw command counts rectangles in 16 bits
        r.uiKind6Count = static_cast<MUINT32>(chunk);
        const bool first = sent == 0, last = sent + chunk == n;
        if (!e->Emit(&r, 1, 0)) return MFALSE;
        if (!e->WriteCopyRects(reinterpret_cast<const RsCopyRect*>(poRects + sent), first ? 1 : 0, last ? 1 : 0))
            return MFALSE;
        sent += static_cast<MUINT32>(chunk);
    }
    return MTRUE;
}

// Lays the planes out in D: the full one at the origin and, from line r, plane 2 at the left and
// plane 1 from column w / 2. With P of 64 by 32, w of 64 and r of 32 the half planes go to {0, 32,
// 32, 48} and {32, 32, 64, 48}. BlitRect refuses a copy that does not fit, and copies made before
// it stay.
MBOOL BlitEngine::GatherPlanes(RsSurface* D, RsSurface* P, MUINT32 w, MUINT32 r) {
    if (D == nullptr || P == nullptr || !P->IsMultiPlane()) return MFALSE;
    const MINT32 W = static_cast<MINT32>(P->GetWidth()), H = static_cast<MINT32>(P->GetHeight());
    Rect32 full{0, 0, W, H};
    Rect32 half = full;
    half.ScaleDown(2, 2, false);
    Rect32 at2 = half, at1 = half;
    at2.MoveTo(0, static_cast<MINT32>(r));
    at1.MoveTo(static_cast<MINT32>(w / 2), static_cast<MINT32>(r));
    const struct {
        RsSurface* s;
        const Rect32& from;
        const Rect32& to;
    } copies[3] = {{P, full, full}, {P->GetPlane(2), half, at2}, {P->GetPlane(1), half, at1}};
    for (const auto& c : copies) {
        const BlitRectRequest q{0, 0, c.s, D, &c.from.left, &c.to.left, 0, 0, 0};
        if (!BlitRect(q)) return MFALSE;
    }
    return MTRUE;
}

// The inverse of GatherPlanes: it finds the half planes only when w and r are those used for
// gathering.
MBOOL BlitEngine::SplitPlanes(RsSurface* P, RsSurface* S, MUINT32 w, MUINT32 r) {
    if (P == nullptr || S == nullptr || !P->IsMultiPlane()) return MFALSE;
    const MINT32 W = static_cast<MINT32>(P->GetWidth()), H = static_cast<MINT32>(P->GetHeight());
    Rect32 full{0, 0, W, H};
    Rect32 half = full;
    half.ScaleDown(2, 2, false);
    Rect32 from2 = half, from1 = half;
    from2.MoveTo(0, static_cast<MINT32>(r));
    from1.MoveTo(static_cast<MINT32>(w / 2), static_cast<MINT32>(r));
    const struct {
        RsSurface* d;
        const Rect32& from;
        const Rect32& to;
    } copies[3] = {{P, full, full}, {P->GetPlane(2), from2, half}, {P->GetPlane(1), from1, half}};
    for (const auto& c : copies) {
        const BlitRectRequest q{0, 0, S, c.d, &c.from.left, &c.to.left, 0, 0, 0};
        if (!BlitRect(q)) return MFALSE;
    }
    return MTRUE;
}

MBOOL BlitEngine::SplitFields(RsSurface* F0, RsSurface* F1, RsSurface* S, const MINT32* piRect) {
    if (F0 == nullptr || F1 == nullptr || S == nullptr || m_poRects == nullptr) return MFALSE;
    const MINT32 whole[4] = {0, 0, static_cast<MINT32>(S->GetWidth()), static_cast<MINT32>(S->GetHeight())};
    const MINT32* r = piRect != nullptr ? piRect : whole;
    const MINT32 x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3];
    if (y1 <= y0) return MFALSE;
    const MINT32 n = (y1 - y0 + 1) >> 1;
    RsSurface* field[2] = {F0, F1};
    for (MINT32 f = 0; f < 2; ++f) {
        // The target differs for each field, so the record is prepared anew before that field's
        // lines are sent.
        const BlitRectRequest prep{BlitRectRequest::kListMode, 0, S, field[f], nullptr, nullptr, 0, 0, 0};
        if (!BlitRect(prep)) return MFALSE;
        MUINT32 count = 0;
        for (MINT32 i = 0; i < n; ++i) {
            // Of a rectangle of odd height the second field's last line would
            // lie below it: the rectangle's last line is read in its place.
            MINT32 line = y0 + f + 2 * i;
            if (line >= y1) line = y1 - 1;
            const MINT32 from[4] = {x0, line, x1, line + 1};
            const MINT32 to[4] = {x0, y0 / 2 + i, x1, y0 / 2 + i + 1};
            const BlitRectRequest q{BlitRectRequest::kListMode, 0, S, field[f], from, to, 0, 0, 0};
            if (!ComputeBlitGeometry(q, &m_poRects[count++])) return MFALSE;
            // The last iteration leaves its records to the call after the loop, which therefore
            // gets at least one.
            if (i + 1 < n && count > kRectRecords - 1) {
                if (!DrawRectList(m_poRects, count)) return MFALSE;
                count = 0;
            }
        }
        if (!DrawRectList(m_poRects, count)) return MFALSE;
    }
    return MTRUE;
}

bool BlitEngine::EnsureLineScratch(RsSurface* S) {
    RsSurface*& t = m_apoScratch[kLineScratch];
    auto depth = [](RsSurface* s) { return s->GetDepth() != 0 ? s->GetDepth() : 1; };
    if (t != nullptr && t->GetWidth() >= S->GetWidth() && t->GetHeight() >= S->GetHeight() && depth(t) >= depth(S))
        return true;
    BlitSurfaceDesc d{};
    MUINT32 sizes[3];
    return DescribeSurfaceLike(S, &d, sizes, 1) && EnsureSurface(d, &t);
}

MBOOL BlitEngine::ReorderLines(RsSurface* S, MUINT32 uiCount, const MINT32* piRects) {
    if (S == nullptr || m_poRects == nullptr || !EnsureLineScratch(S)) return MFALSE;
    if (uiCount == 0) return MTRUE;
    if (piRects == nullptr) return MFALSE;
    RsSurface* T = m_apoScratch[kLineScratch];
    MUINT32 next = 0;
    while (next < uiCount) {
        // A chunk: rectangles until their heights reach 5120.
        const MUINT32 first = next;
        MINT64 lines = 0;
        // Each rectangle gives one record on the way out, and with at least 4 lines per rectangle
        // a chunk has far fewer of them than a full batch. Only the way back, with one record a
        // line, has to be sent in batches.
        while (next < uiCount && lines < kRectRecords) {
            const MINT32* r = piRects + 4 * next;
            const MINT32 h = r[3] - r[1];
            if (h < 4 || (h & 1) != 0) return MFALSE;
            lines += h;
            ++next;
        }
        // Into the scratch at the same places.
        const BlitRectRequest toScratch{BlitRectRequest::kListMode, 0, S, T, nullptr, nullptr, 0, 0, 0};
        if (!BlitRect(toScratch)) return MFALSE;
        MUINT32 count = 0;
        for (MUINT32 k = first; k < next; ++k) {
            const BlitRectRequest q{BlitRectRequest::kListMode, 0, S, T, piRects + 4 * k, nullptr, 0, 0, 0};
            if (!ComputeBlitGeometry(q, &m_poRects[count++])) return MFALSE;
        }
        if (!DrawRectList(m_poRects, count)) return MFALSE;

        // Back line by line: the odd positions' lines, then the even ones';
        // the first and the last line keep their places. A batch is sent
        // whenever the records are full.
        const BlitRectRequest back{BlitRectRequest::kListMode, 0, T, S, nullptr, nullptr, 0, 0, 0};
        if (!BlitRect(back)) return MFALSE;
        count = 0;
        auto line = [&](MINT32 x0, MINT32 x1, MINT32 from, MINT32 to) {
            const MINT32 a[4] = {x0, from, x1, from + 1}, b[4] = {x0, to, x1, to + 1};
            const BlitRectRequest q{BlitRectRequest::kListMode, 0, T, S, a, b, 0, 0, 0};
            if (!ComputeBlitGeometry(q, &m_poRects[count++])) return false;
            if (count == kRectRecords) {
                if (!DrawRectList(m_poRects, count)) return false;
                count = 0;
            }
            return true;
        };
        for (MUINT32 k = first; k < next; ++k) {
            const MINT32* r = piRects + 4 * k;
            const MINT32 half = (r[3] - r[1]) / 2;
            for (MINT32 i = 0; i + 1 < half; ++i)
                if (!line(r[0], r[2], r[1] + half + i, r[1] + 1 + 2 * i)) return MFALSE;
            for (MINT32 i = 0; i + 1 < half; ++i)
                if (!line(r[0], r[2], r[1] + 1 + i, r[1] + 2 + 2 * i)) return MFALSE;
        }
        if (!DrawRectList(m_poRects, count)) return MFALSE;
    }
    return MTRUE;
}

MBOOL BlitEngine::ReorderLinesSlow(RsSurface* S, const MINT32* piRect) {
    if (S == nullptr || !EnsureLineScratch(S)) return MFALSE;
    RsSurface* T = m_apoScratch[kLineScratch];
    const MINT32 whole[4] = {0, 0, static_cast<MINT32>(S->GetWidth()), static_cast<MINT32>(S->GetHeight())};
    const MINT32* r = piRect != nullptr ? piRect : whole;
    // Fourteen line draws interleave exactly 16 lines.
    if (r[3] - r[1] != 16) return MFALSE;
    // For the whole surface the scratch has to match it exactly, so a larger one kept by
    // EnsureLineScratch is refused here.
    if (piRect == nullptr && (T->GetWidth() != S->GetWidth() || T->GetHeight() != S->GetHeight())) return MFALSE;
    const BlitRectRequest copy{0, 0, S, T, r, r, 0, 0, 0};
    if (!BlitRect(copy)) return MFALSE;
    const MINT32 x0 = r[0], x1 = r[2], y0 = r[1], m = y0 + (r[3] - r[1]) / 2;
    HwStateRecordWithParts& s = m_oProgram.State();
    RsStateEmitter* e = m_poDevice->Emitter();
    // Group 0: the odd positions from line m; group 1: the even ones from y0 + 1.
    for (MINT32 g = 0; g < 2; ++g) {
        const MINT32 from0 = g == 0 ? m : y0 + 1, to0 = g == 0 ? y0 + 1 : y0 + 2;
        const MINT32 a[4] = {x0, from0, x1, from0 + 1}, b[4] = {x0, to0, x1, to0 + 1};
        const BlitRectRequest q{0, 0, T, S, a, b, 0, 0, 0};
        if (!BlitRect(q)) {
            if (g == 0) return MFALSE;
            continue;
        }
        // BlitRect has drawn the first line of the group and left a complete record behind. The
        // six other lines change only the source and destination origins; the one-line extent, the
        // texture and the target carry over.
        for (MINT32 k = 1; k < 7; ++k) {
            s.g1.uiRegF2 = Pack16(x0, from0 + k);
            s.g1.uiRegF3 = Pack16(x0, to0 + 2 * k);
            s.g1.uiDirty |= B1::Flag(B1::kRectangle);
            s.r.uiKind = 1;
            if (!e->Emit(&s.r, 1, 0)) continue;
            Fence(g == 1);
        }
    }
    return MTRUE;
}

// Copies in up to two steps through M: E to M by the records R1, then M to D by R2. When widening,
// one element of D takes several of the source, and the first step is left out if E or R1 is null.
// When narrowing, both steps run and E is required.
MBOOL BlitEngine::CopyElements(const ::BlitRect* R2, const ::BlitRect* R1, MUINT32 n, RsSurface* D, RsSurface* M,
                               RsSurface* E, bool bWiden) {
    if (D == nullptr || M == nullptr) return MFALSE;
    RsSurface* Q = E != nullptr ? E : M;
    const MUINT32 d = D->GetBitsPerPixel(), q = Q->GetBitsPerPixel(), m = M->GetBitsPerPixel();
    if (d == 0 || q == 0) return MFALSE;
    if (bWiden ? (d % q != 0 || d < q) : (q % d != 0 || q < d)) return MFALSE;
    if (m != 8 && m != 16 && m != 32) return MFALSE;
    const MUINT32 own = BlitRectRequest::kListMode | BlitRectRequest::kOwnElements;
    ElementChoice c;
    if (bWiden ? (E != nullptr && R1 != nullptr) : true) {
        if (E == nullptr || !ElementsOf(E->GetBitsPerPixel(), &c)) return MFALSE;
        // The element size is E's, so M is seen through a view: with E of 32 bits and M of 8, four
        // columns of M make one element, and R1 has to count in those.
        if (!BlitRect({own, c.uiEntry, E, M, nullptr, nullptr, 0, 0, c.uiFlags}) || !DrawRectList(R1, n)) return MFALSE;
    }
    if (!ElementsOf(d, &c)) return MFALSE;
    return BlitRect({own, c.uiEntry, M, D, nullptr, nullptr, 0, 0, c.uiFlags}) && DrawRectList(R2, n) ? MTRUE : MFALSE;
}

MBOOL BlitEngine::CopyElementsA(const ::BlitRect* R2, const ::BlitRect* R1, MUINT32 n, RsSurface* D, RsSurface* M,
                                RsSurface* E) {
    return CopyElements(R2, R1, n, D, M, E, true);
}

MBOOL BlitEngine::CopyElementsB(const ::BlitRect* R2, const ::BlitRect* R1, MUINT32 n, RsSurface* D, RsSurface* M,
                                RsSurface* E) {
    return CopyElements(R2, R1, n, D, M, E, false);
}

MBOOL BlitEngine::Fill(RsSurface* S, MUINT32 uiLow, MUINT32 uiHigh, const MINT32* piRect, MUINT32 bVariant) {
    StreamWriterSubclass* w = m_poDevice != nullptr ? m_poDevice->GetMainWriter() : nullptr;
    RsStateEmitter* e = m_poDevice != nullptr ? m_poDevice->Emitter() : nullptr;
    if (S == nullptr || w == nullptr || e == nullptr) return MFALSE;
    BlitAccess access(S);
    HwStateRecordWithParts& s = m_oProgram.State();
    s.r.uiKind = 2;
    if (!S->GetLocation(7, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr)) return MFALSE;
    s.g6.uiColorTargetCount = s.g6.uiColorTargetCount != 0 ? s.g6.uiColorTargetCount : 1;
    s.g6.uiDirty |= B6::Flag(B6::kColorTarget);
    const MUINT32 bpp = S->GetBitsPerPixel();
    const MUINT32 cls = bpp > 64 ? 2 : bpp > 32 ? 1 : 0;
    const MUINT32 entry = cls == 2 ? 4 : bVariant ? 3 : 2;
    MUINT32 programDirty = (s.g4.uiInUse & B4::Flag(B4::kControl)) ? 0 : 1;
    Set(s.g4.uiReg89, (s.g4.uiReg89 & ~7u) | cls, programDirty, 1);
    Set(s.g4.uiReg88, Entry(entry).uiInputMask | 0x1000000u, programDirty, 1);
    s.g4.uiDirty |= programDirty;
    s.g4.uiTextureCount = 0;
    s.g4.uiUnitCount = s.g4.uiAuxUnitCount = 0;

    s.g1.uiRegF0 =
        kFillBase | kFillCommand | Entry(entry).uiStart << 16 | SizeFlags(bpp) | (Linear(S) ? kLinearFlag : 0);
    s.g1.uiRegD7 = 0;
    s.g1.uiRegEC = 0;
    if (piRect != nullptr) {
        s.g1.uiRegF3 = Pack16(piRect[0], piRect[1]);
        // Extents are positive here, right less left: {8, 4, 24, 12} gives an origin word of
        // 0x00040008 and an extent word of 0x00080010. The rectangle is not compared with the
        // surface, so the caller has to keep it inside.
        s.g1.uiRegF4 = Pack16(piRect[2] - piRect[0], piRect[3] - piRect[1]);
    } else {
        const Zor::MmSurfDescEx& d = *S->GetDescriptor();
        s.g1.uiRegF3 = 0;
        s.g1.uiRegF4 = Pack16(d.m_uiWidth, d.m_uiHeight);
    }
    s.g1.uiDirty |= B1::Flag(B1::kControl) | B1::Flag(B1::kRectangle);
    s.r.bProgramPartsChanged = s.r.bContextPartsChanged = 1;

    // The fill value goes into the stream ahead of the draw that uses it, the high word before the
    // low one.
    if (!w->Room(6)) return MFALSE;
    {
        RsPacket p(*w);
        p.Index(kFillValueIndex).Data(0).Data(0).Data(uiHigh).Data(uiLow);
        p.End();
    }
    if (!e->Emit(&s.r, 1, 0)) return MFALSE;
    Fence();
    return MTRUE;
}
