// The blit engine's transform passes and its two-source rectangles.
//
// The inverse transform runs twice over 8-sample rows of 128-bit elements
// (program entries 5 and 6), each pass followed by a gather into a tiled
// intermediate and a scatter back, which transposes the blocks. The program
// part's scale and bias and its range pair are the pixel stage's registers
// 0x9C to 0x9F.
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

// Slots of m_apoScratch. Transform reads slot 0, writes both row passes into slot 3, gathers into
// slot 1 and keeps the half-finished result in slot 4.
constexpr MUINT32 kCoefficients = 0, kWork1 = 1, kWork2 = 2, kWork3 = 3, kWork4 = 4;
constexpr MUINT32 kConstantsDirty = 1u << 7;
constexpr MUINT32 kSamplerWord = 280;
constexpr MUINT32 kTwoSourceFormat = 0x12401080u;

// Registers hold bit patterns, so a float is passed on unconverted: 1.0f becomes 0x3F800000.
MUINT32 Bits(float f) { return __builtin_bit_cast(MUINT32, f); }
// Command bits for the target's element size: up to 8 bits, 9 to 32 bits, and none for anything
// wider. BindPass ORs them into uiRegF0.
constexpr MUINT32 SizeFlags(MUINT32 bpp) { return bpp <= 8 ? 0x10000000u : bpp <= 32 ? 0x08000000u : 0; }

// True when the descriptor has the wanted mode and level 0. Callers pass mode 0 for linear
// surfaces and 1 for tiled ones.
bool Plain(RsSurface* s, MUINT32 mode) {
    const Zor::MmSurfDescEx& d = *s->GetDescriptor();
    return d.m_eMode == mode && d.m_eLevel == 0;
}
bool Format4543(RsSurface* s) { return s->GetFormat() == 45 || s->GetFormat() == 43; }

}  // namespace

namespace {

// Sets the pair of the program part at registers 0x9C/0x9D (scale, bias) or
// 0x9E/0x9F (range), marking the constants when they change.
void SetPair(HwStateGroup4& g4, bool bRange, MUINT32 a, MUINT32 b) {
    // References let one body serve either register pair. The comparison is on bit patterns and
    // comes before the write, so setting the same pair again leaves the constants unmarked.
    MUINT32& x = bRange ? g4.uiReg9E : g4.uiReg9C;
    MUINT32& y = bRange ? g4.uiReg9F : g4.uiReg9D;
    if (x != a || y != b) {
        x = a, y = b;
        g4.uiDirty |= kConstantsDirty;
    }
}

}  // namespace

// Makes the coefficient surface that Transform later reads and fills it with zero. Format, kind
// and width rounding have to stay the same as those Transform uses for this slot, since both go
// through EnsureSurface on the same entry.
MBOOL BlitEngine::ClearCoefficientSurface(RsSurface* D) {
    BlitSurfaceDesc d{};
    MUINT32 sizes[3];
    if (!DescribeSurfaceLike(D, &d, sizes, 0)) return MFALSE;
    d.uiFormatId = 45;
    d.uiKind = 23;
    // Rounds the width up to a multiple of 64: 100 becomes 128, and 128 stays 128.
    d.auiSize[0] = (d.auiSize[0] + 63) & ~63u;
    if (!EnsureSurface(d, &m_apoScratch[kCoefficients])) return MFALSE;
    return Fill(m_apoScratch[kCoefficients], 0, 0, nullptr, 0);
}

// Binds one row pass from S to D but draws nothing; the caller issues the rectangles afterwards.
// Both surfaces must be distinct, linear, of format 45 and equal in size.
MBOOL BlitEngine::TransformPass(RsSurface* D, RsSurface* S, MUINT32 uiLow, MUINT32 uiHigh) {
    if (D == nullptr || S == nullptr || D == S || D->GetFormat() != 45 || S->GetFormat() != 45 || !Plain(D, 0) ||
        !Plain(S, 0) || D->GetWidth() != S->GetWidth() || D->GetHeight() != S->GetHeight())
        return MFALSE;
    BlitAccess access(S, D);
    HwStateRecordWithParts& s = m_oProgram.State();
    s.g4.uiTextureCount = 0;
    // Only the exact pair of no-range values selects entry 5. If either limit differs, the range
    // registers are loaded and entry 6 runs.
    const bool range = !(uiLow == TransformRequest::kNoRangeLow && uiHigh == TransformRequest::kNoRangeHigh);
    if (range) SetPair(s.g4, true, uiLow, uiHigh);
    const BlitProgramEntry& entry = Entry(range ? 6 : 5);
    Zor::MmSurfDescEx view;
    // The view shows S as 128-bit elements, each covering eight 16-bit samples. Its pitch has to
    // equal D's because the same view also supplies the target's register word below.
    if (!MakeView(S, BlitElement{128, 52}, 8, &view) || view.m_uiPitch != D->GetDescriptor()->m_uiPitch) return MFALSE;

    s.r.uiKind = 6;
    s.g1.uiRegD7 = 0;
    if (!D->GetLocation(7, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr)) return MFALSE;
    // The address stays D's own, while the register word comes from the view of S, so the target
    // is written in 128-bit elements too. This relies on the equal size and pitch checked above.
    s.g6.auColorTargetReg[0] = view.GetLocationRecord(8).m_uiWord1;
    s.g6.uiDirty |= B6::Flag(B6::kColorTarget);
    // The class is taken from bits 25 and up of the target word, so this has to follow the
    // replacement of that word.
    s.g4.uiReg89 = (s.g4.uiReg89 & ~7u) | BlitFormatClass(s.g6.auColorTargetReg[0] >> 25);
    s.g4.uiReg88 = (s.g4.uiReg88 & ~0x1FFFFu) | entry.uiInputMask;
    // A scatter pass sets an orientation here; the row pass needs it cleared.
    s.g4.uiRegC1 = 0;
    s.g4.uiCacheStamp = 0xFFFFFFFFu;
    s.g4.uiDirty |= B4::Flag(B4::kControl);
    // The entry's start goes in from bit 16: entry 5 at word 20 gives 0x2014000C, entry 6 at word
    // 42 gives 0x202A000C.
    s.g1.uiRegF0 = entry.uiStart << 16 | 0x2000000Cu;
    s.g1.uiDirty |= B1::Flag(B1::kControl);

    HwStateGroup2& u = s.units[0];
    if (!S->GetLocation(1, &u.oTexture, &u.uiReg79, &u.uiReg7A)) return MFALSE;
    const SurfaceLocation& l3 = view.GetLocationRecord(3);
    // GetLocation has just filled these two words for S's own format. Overwriting them with the
    // view's words makes the texture read whole 128-bit elements, so the order matters.
    u.uiReg79 = l3.m_uiWord1;
    u.uiReg7A = l3.m_uiWord2;
    u.uiDirty |= BU::Flag(BU::kTexture);
    s.g4.uiUnitCount = 1;
    s.g4.uiAuxUnitCount = 0;
    s.r.bProgramPartsChanged = s.r.bContextPartsChanged = 1;
    return MTRUE;
}

// Common binding for gather and scatter: S becomes the texture of unit 0 and D the colour target.
// The two callers check the surfaces first and differ only in the command and orientation they
// pass.
MBOOL BlitEngine::BindPass(RsSurface* D, RsSurface* S, MUINT32 uiCommand, MUINT32 uiOrientation) {
    BlitAccess access(S, D);
    HwStateRecordWithParts& s = m_oProgram.State();
    s.g4.uiTextureCount = 0;
    s.g4.uiUnitCount = 1;
    s.g4.uiAuxUnitCount = 0;
    s.units[0].uiDirty |= BU::Flag(BU::kTexture);
    if (!D->GetLocation(7, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr)) return MFALSE;
    s.g6.uiDirty |= B6::Flag(B6::kColorTarget);
    // RunRectPasses reads this value back to work out source positions, so a pass must be bound
    // before its rectangles are built.
    s.g4.uiRegC1 = uiOrientation;
    s.g4.uiReg89 = (s.g4.uiReg89 & ~7u) | BlitFormatClass(s.g6.auColorTargetReg[0] >> 25);
    s.g4.uiReg88 = (s.g4.uiReg88 & ~0x1FFFFu) | Entry(0).uiInputMask;
    s.g4.uiDirty |= B4::Flag(B4::kControl);
    s.r.uiKind = 6;
    s.g1.uiRegD7 = 0;
    s.g1.uiRegF0 = uiCommand | SizeFlags(D->GetBitsPerPixel());
    s.g1.uiDirty |= B1::Flag(B1::kControl);
    s.g4.uiCacheStamp = 0xFFFFFFFFu;
    HwStateGroup2& u = s.units[0];
    if (!S->GetLocation(1, &u.oTexture, &u.uiReg79, &u.uiReg7A)) return MFALSE;
    s.r.bProgramPartsChanged = s.r.bContextPartsChanged = 1;
    return MTRUE;
}

// Gather: a linear source into a tiled target.
MBOOL BlitEngine::BindGatherPass(RsSurface* D, RsSurface* S) {
    if (D == nullptr || S == nullptr || D == S || !Format4543(S) || !Format4543(D) || !Plain(S, 0) || !Plain(D, 1))
        return MFALSE;
    // Entry 0 starts at word 0, so the bare command already names it.
    return BindPass(D, S, 0x0Cu, 0);
}

// Scatter: a tiled source into any target, read transposed.
MBOOL BlitEngine::BindScatterPass(RsSurface* D, RsSurface* S) {
    if (D == nullptr || S == nullptr || D == S || !Format4543(S) || !Format4543(D) || !Plain(S, 1) ||
        D->GetDescriptor()->m_eLevel != 0)
        return MFALSE;
    // A linear target adds one command bit, giving 0x2000000C before the size bits; a tiled target
    // gives 0x0C.
    const MUINT32 linear = D->GetDescriptor()->m_eMode == 0 ? 0x20000000u : 0;
    return BindPass(D, S, Entry(0).uiStart << 16 | 0x0Cu | linear, 0x04000000u);
}

// Gathers the rectangles from L into T, then scatters them from T into F. With kOneRect set,
// aiRect is the single rectangle and both uiRectCount and piRects are ignored. A count of zero is
// accepted even with a null list.
MBOOL BlitEngine::RunRectPasses(const TransformRequest& q, RsSurface* F, RsSurface* T, RsSurface* L) {
    const MUINT32 n = (q.uiFlags & TransformRequest::kOneRect) ? 1 : q.uiRectCount;
    if (n > kRectRecords || m_poRects == nullptr || !BindGatherPass(T, L)) return MFALSE;
    if (n != 0 && !(q.uiFlags & TransformRequest::kOneRect) && q.piRects == nullptr) return MFALSE;
    const MINT32* rects = (q.uiFlags & TransformRequest::kOneRect) ? q.aiRect : q.piRects;
    HwStateGroup4& g4 = m_oProgram.Shading();
    // Records of each rectangle; the second pass negates the extents.
    auto fill = [&](bool negative) {
        for (MUINT32 i = 0; i < n; ++i) {
            const MINT32* r = rects + 4 * i;
            const MINT32 w = r[2] - r[0], h = r[3] - r[1];
            ::BlitRect& b = m_poRects[i];
            // Both corners start at the rectangle's left and top. For {16, 8, 32, 24} the gather
            // record has extent 16 by 16 and the scatter record -16 by -16.
            b = ::BlitRect{r[0], r[1], r[0], r[1], negative ? -w : w, negative ? -h : h};
            const MUINT32 code = RsOrientation::Code(g4.uiRegC1);
            if (code != 0 && code != 4) {
                // AddOffset works on unsigned values, so a negative extent travels in wrapped
                // form, -16 as 0xFFFFFFF0, and the resulting position is cast back to signed.
                MUINT32 pair[2] = {MUINT32(b.iSourceX), MUINT32(b.iSourceY)};
                const MUINT32 ext[2] = {MUINT32(b.iWidth), MUINT32(b.iHeight)};
                RsOrientation::AddOffset(g4.uiRegC1, pair, ext);
                b.iSourceX = MINT32(pair[0]), b.iSourceY = MINT32(pair[1]);
            }
        }
    };
    fill(false);
    if (!DrawRectList(m_poRects, n) || !BindScatterPass(F, T)) return MFALSE;
    // The records are rebuilt only after the scatter is bound, because fill depends on the
    // orientation in uiRegC1, and only after the gather has been drawn, because both passes share
    // m_poRects.
    fill(true);
    if (!DrawRectList(m_poRects, n)) return MFALSE;
    // Puts the orientation back to zero so that later draws from this state are not transposed.
    if (g4.uiRegC1 != 0) {
        g4.uiRegC1 = 0;
        g4.uiDirty |= B4::Flag(B4::kControl);
    }
    return MTRUE;
}

// Like RunRectPasses, but with ready-made records that are drawn unchanged, so the caller supplies
// any negated extents itself. A null G skips the gather, and M must then already hold the tiled
// data. The count n applies to both lists.
MBOOL BlitEngine::RunPassPair(const ::BlitRect* poScatter, const ::BlitRect* poGather, MUINT32 n, RsSurface* D,
                              RsSurface* M, RsSurface* G) {
    if (G != nullptr) {
        if (poGather == nullptr || !BindGatherPass(M, G) || !DrawRectList(poGather, n)) return MFALSE;
    }
    if (D == nullptr || poScatter == nullptr || !BindScatterPass(D, M) || !DrawRectList(poScatter, n)) return MFALSE;
    HwStateGroup4& g4 = m_oProgram.Shading();
    if (g4.uiRegC1 != 0) {
        g4.uiRegC1 = 0;
        g4.uiDirty |= B4::Flag(B4::kControl);
    }
    return MTRUE;
}

// Data runs from the coefficients through a row pass into slot 3, a gather into slot 1 and a
// scatter into slot 4, then through the same steps again, ending in the destination. Slots 1 and 3
// can be reused because their first contents have been consumed by then.
MBOOL BlitEngine::Transform(const TransformRequest& q) {
    RsSurface* D = q.poDestination;
    const bool one = (q.uiFlags & TransformRequest::kOneRect) != 0;
    const MUINT32 n = one ? 1 : q.uiRectCount;
    if (n > kRectRecords || D == nullptr || m_poRects == nullptr) return MFALSE;
    if (!one && n != 0 && q.piRects == nullptr) return MFALSE;
    // Work surfaces of 16-bit floats like the destination, the width a
    // multiple of 64: the first two tiled, the others linear.
    BlitSurfaceDesc d{};
    MUINT32 sizes[3];
    if (!DescribeSurfaceLike(D, &d, sizes, 0)) return MFALSE;
    d.uiFormatId = 45;
    d.auiSize[0] = (d.auiSize[0] + 63) & ~63u;
    for (MUINT32 i : {kWork1, kWork2, kWork3, kWork4}) {
        BlitSurfaceDesc w = d;
        // The gather accepts only a tiled target, while the row passes accept only linear
        // surfaces.
        if (i == kWork1 || i == kWork2) w.uiFlags &= ~BlitSurfaceDesc::kLinear;
        if (!EnsureSurface(w, &m_apoScratch[i])) return MFALSE;
    }
    BlitSurfaceDesc c = d;
    c.uiKind = 23;
    if (!EnsureSurface(c, &m_apoScratch[kCoefficients])) return MFALSE;
    RsSurface* C = m_apoScratch[kCoefficients];
    BlitAccess access(C, D);
    HwStateGroup4& g4 = m_oProgram.Shading();
    // The first pass runs with scale 1, bias 0 and no range. The request's own values are set for
    // the second pass alone, so they are applied once.
    SetPair(g4, false, Bits(1.0f), Bits(0.0f));

    const MINT32* rects = one ? q.aiRect : q.piRects;
    auto rows = [&] {
        for (MUINT32 i = 0; i < n; ++i) {
            const MINT32* r = rects + 4 * i;
            // Eight samples share one element along x, so only x and the width are divided: {16,
            // 8, 48, 24} becomes position 2, 8 with extent 4 by 16. Remainders are dropped, so a
            // width of 20 gives 2 elements.
            m_poRects[i] = ::BlitRect{r[0] / 8, r[1], r[0] / 8, r[1], (r[2] - r[0]) >> 3, r[3] - r[1]};
        }
        return DrawRectList(m_poRects, n);
    };
    // The chain runs left to right and stops at the first failure. Each step draws with the state
    // bound by the one before, and rows and RunRectPasses overwrite the same records, so the order
    // is fixed.
    if (!TransformPass(m_apoScratch[kWork3], C, TransformRequest::kNoRangeLow, TransformRequest::kNoRangeHigh) ||
        !rows() || !RunRectPasses(q, m_apoScratch[kWork4], m_apoScratch[kWork1], m_apoScratch[kWork3]))
        return MFALSE;
    SetPair(g4, false, Bits(q.fScale), Bits(q.fBias));
    if (!TransformPass(m_apoScratch[kWork3], m_apoScratch[kWork4], q.uiRangeLow, q.uiRangeHigh) || !rows() ||
        !RunRectPasses(q, D, m_apoScratch[kWork1], m_apoScratch[kWork3]))
        return MFALSE;
    return MTRUE;
}

// Draws rectangles of D from two textures at once through entry 10 or 11. The three surfaces must
// all differ. A null piRects means one rectangle over the common area, while a list with a count
// of zero draws nothing and succeeds.
MBOOL BlitEngine::DrawTwoSourceRects(const TwoSourceRequest& q) {
    RsSurface* D = q.poDestination;
    if (D == nullptr || q.ppoSources == nullptr || q.ppoSources[0] == nullptr || q.ppoSources[1] == nullptr ||
        !D->IsLocationValid(9))
        return MFALSE;
    RsSurface* S[2] = {q.ppoSources[0], q.ppoSources[1]};
    if (D == S[0] || D == S[1] || S[0] == S[1]) return MFALSE;
    BlitAccess access(S[0], S[1], D);
    for (RsSurface* x : {D, S[0], S[1]})
        if (x->GetDescriptor()->Options().Flags() & (1u << 3)) return MFALSE;
    RsStateEmitter* e = m_poDevice->Emitter();
    StreamWriterSubclass* w = m_poDevice->GetMainWriter();
    if (e == nullptr || w == nullptr) return MFALSE;

    HwStateRecordWithParts& s = m_oProgram.State();
    if (!D->GetLocation(6, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr)) return MFALSE;
    s.g6.uiDirty |= B6::Flag(B6::kColorTarget);
    s.g4.uiTextureCount = 0;

    // The texture records.
    MUINT32 enables = 0;
    for (MUINT32 i = 0; i < 2; ++i) {
        HwStateGroup2& u = s.units[i];
        if (i == 0 && q.uiFlags == 0) {
            // Source 0 through a view of its own descriptor in register format 84.
            const Zor::MmSurfDescEx& sd = *S[0]->GetDescriptor();
            Zor::SurfDescInitOpt o{};
            o.m_auiWord[0] = Zor::SurfDescInitOpt::PackWord0(sd.m_uiWidth, sd.m_eMode, sd.m_eLevel, 84);
            o.m_auiWord[1] = Zor::SurfDescInitOpt::PackWord1(sd.m_uiHeight, sd.m_uiDepth, 0);
            o.m_auiWord[11] = (sd.Options().Flags() & (1u << 2)) ? 1u << 7 : 0;
            o.m_auiWord[12] = sd.m_uiMEMCONFIG;
            Zor::MmSurfDescEx view;
            std::memset(&view, 0, sizeof view);
            view.Init(o);
            // Only the address is taken from the surface; the two register words come from the
            // view instead.
            if (!view.IsInitialised() || !S[0]->GetLocation(1, &u.oTexture, nullptr, nullptr)) return MFALSE;
            const SurfaceLocation& l5 = view.GetLocationRecord(5);
            u.uiReg79 = l5.m_uiWord1;
            u.uiReg7A = l5.m_uiWord2;
        } else {
            const MUINT32 kind = i == 0 ? 2 : S[0]->GetFormat() == S[1]->GetFormat() ? 3 : 4;
            if (!S[i]->GetLocation(kind, &u.oTexture, &u.uiReg79, &u.uiReg7A)) return MFALSE;
        }
        // Old values are compared before they are overwritten, so a block is marked only when its
        // contents change. The auxiliary surface and the 0x80/0x81 pair below follow the same
        // pattern.
        if (u.uiReg7C != kTwoSourceFormat || u.uiReg7D != 0 || u.uiReg7E != 0) u.uiDirty |= BU::Flag(BU::kReg7C);
        u.uiReg7C = kTwoSourceFormat;
        u.uiReg7D = u.uiReg7E = 0;
        if (std::memcmp(&u.oAuxSurface, &kDefaultSurfaceAddress, sizeof u.oAuxSurface) != 0)
            u.uiDirty |= BU::Flag(BU::kAuxSurface);
        u.oAuxSurface = kDefaultSurfaceAddress;
        if (u.uiReg80 != 0 || u.uiReg81 != 0) u.uiDirty |= BU::Flag(BU::kReg80);
        u.uiReg80 = u.uiReg81 = 0;
        u.uiUnitReg = kSamplerWord;
        u.uiDirty |= BU::Flag(BU::kUnitReg) | BU::Flag(BU::kTexture);
        // Each unit adds two low bits and one bit from 20 up: unit 0 gives 0x100003, unit 1 gives
        // 0x20000C, together 0x30000F.
        enables |= 3u << (2 * i) | 1u << (20 + i);
    }

    s.r.uiKind = 5;
    m_oProgram.SetSourceCount(2);
    s.g4.uiUnitCount = 2;
    s.g4.uiAuxUnitCount = 0;
    const MUINT32 cls = BlitFormatClass(s.g6.auColorTargetReg[0] >> 25);
    if (s.g4.uiReg88 != enables || !(s.g4.uiInUse & B4::Flag(B4::kControl))) s.g4.uiDirty |= B4::Flag(B4::kControl);
    s.g4.uiReg88 = enables;
    s.g4.uiReg89 = (s.g4.uiReg89 & ~7u) | cls;
    for (MUINT32 i = 0; i < 2; ++i) m_oProgram.SetSourceSlice(i, 0, 0);
    s.g1.uiRegEF = (s.g1.uiRegEF & ~3u) | 2;
    s.g1.uiRegD7 = 0;
    // Class 0 targets use entry 11 at word 96, giving 0xC0600400; other classes use entry 10 at
    // word 88, giving 0xC0580400.
    s.g1.uiRegF0 = 0x400u | 0xC0000000u | Entry(cls == 0 ? 11 : 10).uiStart << 16;
    s.g1.uiDirty |= B1::Flag(B1::kControl);
    SetPair(s.g4, false, Bits(q.fScale), Bits(q.fBias));
    s.r.bProgramPartsChanged = s.r.bContextPartsChanged = 1;

    // The low 16 bits of unit 0's words serve as texture width and height, for the default
    // rectangle and for the coordinates of both sources.
    const MUINT32 tw = s.units[0].uiReg79 & 0xFFFF, th = s.units[0].uiReg7A & 0xFFFF;
    MINT32 whole[4] = {0, 0, MINT32(tw < D->GetWidth() ? tw : D->GetWidth()),
                       MINT32(th < D->GetHeight() ? th : D->GetHeight())};
    const MINT32* rects = q.piRects != nullptr ? q.piRects : whole;
    const MUINT32 n = q.piRects != nullptr ? q.uiRectCount : 1;
    MUINT32 done = 0;
    bool flushed = false;
    while (done < n) {
        const MUINT32 need = s.r.GetDwordCount();
        const MUINT32 space = w->FreeDwords();
        // Each quad is allotted 43 dwords after the state: 1000 free with 140 needed leaves room
        // for 20 quads. The comparison keeps the unsigned subtraction from wrapping.
        MUINT32 chunk = space > need ? (space - need) / (16 * 2 + 11) : 0;
        if (chunk == 0) {
            // A second empty result straight after a flush means the state and one quad cannot fit
            // at all, so the loop gives up instead of flushing forever.
            if (flushed || !e->Flush(1)) return MFALSE;
            flushed = true;
            continue;
        }
        flushed = false;
        if (chunk > n - done) chunk = n - done;
        // The state is emitted again for each chunk, ahead of its quads, since a flush may lie
        // between chunks.
        if (!e->Emit(&s.r, 1, 0)) return MFALSE;
        for (MUINT32 k = 0; k < chunk; ++k) {
            const MINT32* r = rects + 4 * (done + k);
            const MRECT32 rect{r[0], r[1], r[2], r[3]};
            for (MUINT32 i = 0; i < 2; ++i)
                if (!m_oProgram.ComputeSourceCoords(i, rect, rect, tw, th, rect, 0, 0, 0, 0, 0)) return MFALSE;
            BuiltinProgram::SetQuad(s.r, float(r[0]), float(r[1]), float(r[2] - r[0]), float(r[3] - r[1]));
            // First and last refer to the whole list, not the chunk: with 25 rectangles in chunks
            // of 20, only quad 0 is first and only quad 24 is last.
            const bool last = done + k + 1 == n;
            if (!e->WriteQuadDraw(done == 0 && k == 0 ? 1 : 0, last ? 1 : 0)) return MFALSE;
        }
        done += chunk;
    }
    return MTRUE;
}
