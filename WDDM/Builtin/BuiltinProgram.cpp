/*
 * Fills the hardware state and instruction words that draw the driver's built-in operations: a
 * general blit, two depth programs and a sub-surface program. The base class owns one block of
 * state parts, and the words, constants, units and draw parameters all live in that block or
 * beside it in the object. A derived Init runs the base Init first, then lays its own registers,
 * words and constants over the result. For a draw, ComputeSourceCoords and SetSourceSlice fill the
 * source records, in either order, since they write different fields of a record.
 */
#include "WDDM/Builtin/BuiltinProgram.h"

#include <cstring>

#include "shader/hw/HwInstructionWord.h"

namespace BU = UnitBlocks;
namespace BA = AuxUnitBlocks;
namespace B4 = Group4Blocks;
namespace B5 = Group5Blocks;
namespace B6 = Group6Blocks;
namespace B9 = ProgramBlocks;

namespace {

// Every surface-address field of the five parts and the unit parts.
template <class Part, size_t N>
void ClearAddresses(Part& p, SurfaceAddress(Part::*const (&fields)[N])) {
    // The fields come as member pointers, so one helper serves parts with different layouts, and
    // the table's length is deduced from the argument.
    for (SurfaceAddress Part::*f : fields) p.*f = SurfaceAddress{0, 0};
}

// A surface address added to one of these parts needs an entry in its table, because the
// constructor clears just what the tables and its own loops name.
constexpr SurfaceAddress HwStateGroup1::*kOutputAddresses[] = {
    &HwStateGroup1::oSyncSurfaceA, &HwStateGroup1::oSyncSurfaceB, &HwStateGroup1::oStoreSurface,
    &HwStateGroup1::oStoreAuxSurface};
constexpr SurfaceAddress HwStateGroup6::*kRasterAddresses[] = {
    &HwStateGroup6::oRegB8Surface, &HwStateGroup6::oRegBASurface, &HwStateGroup6::oRegBCSurface,
    &HwStateGroup6::oRegBESurface, &HwStateGroup6::oRegBDSurface, &HwStateGroup6::oReg24Surface};
constexpr SurfaceAddress HwStateGroup9::*kInputAddresses[] = {
    &HwStateGroup9::oProgramSurface, &HwStateGroup9::oConstantSurface, &HwStateGroup9::oAuxSurfaceA,
    &HwStateGroup9::oAuxSurfaceB};

}  // namespace

// Addresses, words and the zero-one pair get defined values here, while registers, unit links and
// the first constant wait for Init. An object that has been constructed but not initialised is
// therefore not ready to draw.
BuiltinProgram::BuiltinProgram() : m_auiWords{}, m_oZeroOne(0.0f, 1.0f) {
    HwStateParts& p = m_oState;
    ClearAddresses(p.g1, kOutputAddresses);
    ClearAddresses(p.g6, kRasterAddresses);
    ClearAddresses(p.g9, kInputAddresses);
    for (SurfaceAddress& a : p.g6.aoColorTarget) a = SurfaceAddress{0, 0};
    for (SurfaceAddress& a : p.g4.aoTexture) a = SurfaceAddress{0, 0};
    p.g4.oProgramSurface = p.g4.oReg8DSurface = p.g4.oReg8ESurface = SurfaceAddress{0, 0};
    for (MUINT32 u = 0; u < HwStateGroup4::kUnits; ++u) {
        p.units[u].oAuxSurface = p.units[u].oTexture = SurfaceAddress{0, 0};
        p.aux[u].oSurface = SurfaceAddress{0, 0};
    }
}

BuiltinProgram::~BuiltinProgram() = default;

// The parts' own Init calls come first because the code below builds on what they leave, for
// instance by OR-ing more blocks into uiInUse. Derived classes rely on the same order one level
// up.
MBOOL BuiltinProgram::Init() {
    HwStateParts& p = m_oState;
    p.g6.Init();
    p.g4.Init();
    HwStateGroup10::Init(&p.g9);
    p.g1.Init();
    p.g5.Init();

    // In the low byte colour target 0 and blocks B8 and AD set, the others
    // kept; blocks A8, AB and the bounds set.
    constexpr MUINT32 kLow = B6::Flag(B6::kColorTarget) | B6::Flag(B6::kRegB8) | B6::Flag(B6::kRegAD);
    p.g6.uiInUse = (p.g6.uiInUse & ~kLow) | kLow | B6::Flag(B6::kRegA8) | B6::Flag(B6::kRegAB) | B6::Flag(B6::kBounds);
    p.g6.uiSyncStamp = 0;
    p.g6.uiRegA8 = 0;
    p.g6.uiRegAB = p.g6.uiRegAC = 0xFFFFFFFFu;
    p.g6.uiRegAD = 32;
    p.g6.uiRegAE = 0;
    p.g6.uiRegF5 = 0x00000000u;
    p.g6.uiRegF6 = 0x7FFF7FFFu;
    p.g6.uiRegC4 = p.g6.uiRegC5 = 0x40004000u;
    p.g1.uiRegD7 = 0;
    p.g1.uiReg22 = 0;

    p.g4.uiUnitCount = HwStateGroup4::kUnits;
    p.g4.uiAuxUnitCount = HwStateGroup4::kUnits;
    for (MUINT32 i = 0; i < HwStateGroup4::kUnits; ++i) {
        HwStateGroup2& s = p.units[i];
        HwStateGroup3& v = p.aux[i];
        s.Init();
        v.Init();
        // Every block of the unit, the auxiliary surface's too: a rebind
        // writes them all, and the surface is referenced from the first bind.
        s.uiInUse |= BU::Flag(BU::kUnitReg) | BU::Flag(BU::kTexture) | BU::Flag(BU::kReg7C) | BU::Flag(BU::kReg82) |
                     BU::Flag(BU::kReg80) | BU::Flag(BU::kAuxSurface);
        v.uiInUse |= BA::Flag(BA::kUnitReg);
        s.uiUnit = v.uiUnit = i;
        s.uiUnitReg = s.uiReg7C = 0;
        s.uiReg81 = s.uiReg82 = s.uiReg83 = s.uiReg84 = 0;
        v.uiUnitReg = 0;
        // The shading part points at units inside this same object, as pProgramWords below points
        // at its word array. The object must stay at its address, since a bytewise copy would
        // still refer to the old one.
        p.g4.apUnit[i] = &s;
        p.g4.apAuxUnit[i] = &v;
    }

    p.g4.uiProgramId = 0;
    p.g4.uiProgramLength = 0;
    p.g4.pProgramWords = m_auiWords;
    p.g4.uiConstantId = 0;
    p.g4.uiVectorConstantCount = 0;

    m_oZeroOne = Vec2f(0.0f, 1.0f);
    // The constant table receives the address of the pair and not its two floats, which is why the
    // pair is a member instead of a local.
    AddConstant(&m_oZeroOne, 0);

    p.Attach(&m_oState.r);
    m_oState.r.bProgramPartsChanged = m_oState.r.bContextPartsChanged = 1;
    return MTRUE;
}

// Appends at the current count and returns the register, which is the entry index plus
// kFirstConstantRegister. The count is not tested here, so the caller must know that an entry is
// free. The pair behind poData has to outlive its use by the state.
MUINT32 BuiltinProgram::AddConstant(const Vec2f* poData, MUINT32 uiFlag) {
    const MUINT32 n = ConstantCount();
    BindConstant(n, n + kFirstConstantRegister, poData);
    m_oState.g4.aVectorConstant[n].usHeader |= static_cast<MUINT16>(uiFlag & 1);
    SetConstantCount(n + 1);
    return n + kFirstConstantRegister;
}

void BuiltinProgram::BindConstant(MUINT32 i, MUINT32 uiRegister, const Vec2f* poData) {
    // The register number sits above bit 0 of the header, which leaves that bit clear for
    // AddConstant's flag: register 5 gives 10, or 11 with the flag. Rebinding an entry this way
    // clears a flag set earlier.
    m_oState.g4.aVectorConstant[i] = HwVectorConstant{static_cast<MUINT16>(uiRegister << 1), &poData->x};
}

// Works on a copy of the word and writes it back whatever the outcome, so the result tells the
// caller whether the marker was accepted.
bool BuiltinProgram::SetMarker(MUINT32 i, MUINT32 set) {
    HwInstructionWord w{Word(i)};
    const bool ok = HwInstructionWord::SetMarker(&w, set);
    SetWord(i, w.m_ullBits);
    return ok;
}

// Replaces the program from word 0 and sets the count to n, so words left from a longer program no
// longer count.
void BuiltinProgram::LoadWords(const MUINT64* pWords, MUINT32 n) {
    for (MUINT32 i = 0; i < n; ++i) SetWord(i, pWords[i]);
    SetInstructionCount(n);
}

// Records lie seven 32-bit values apart: three coordinate pairs and r. Index 2 starts at element
// 14, and the mask wraps index 5 to record 1. Copying bytes avoids reading the integer array
// through a float type.
SourceCoordRecord BuiltinProgram::GetSourceRecord(MUINT32 i) const {
    SourceCoordRecord r;
    std::memcpy(&r, m_oState.r.auDrawParams + 7 * (i & 3), sizeof r);
    return r;
}

void BuiltinProgram::SetSourceRecord(MUINT32 i, const SourceCoordRecord& roRecord) {
    std::memcpy(m_oState.r.auDrawParams + 7 * (i & 3), &roRecord, sizeof roRecord);
}

// Hands out the lowest free register codes from a start that depends on layout and source count.
// On failure puiOut may already hold some codes, so the caller must not use it. A count of 0
// succeeds and writes nothing.
MBOOL BuiltinProgram::AllocateTemporaries(MUINT32* puiOut, MUINT32 uiCount, const MUINT32* puiExcludedA,
                                          const MUINT32* puiExcludedB, MUINT32 uiLength) const {
    const MINT32 layout = TemporaryLayout();
    const MUINT32 n = SourceCount();
    MUINT32 base = 4;
    if (layout == 2)
        base = 10;
    else if (layout == 3)
        base = 8;
    else if (layout == 4 || layout == 5)
        base = 6;
    // More than one source doubles the start. Layout 3 with two sources starts at 16, so a request
    // for three codes with no exclusions gets 16, 18 and 20, as 17 and 19 are barred below.
    MUINT32 c = n == 1 ? base : 2 * base;
    if (uiCount == 0) return MTRUE;
    MUINT32 written = 0;
    // A code past the last temporary (33) ends the search; the test is made
    // on every code, whether it follows a skipped or an appended one.
    for (;; ++c) {
        if (c > 33) return MFALSE;
        // Odd codes under 4n are skipped, but even ones there are not: with four sources and a
        // start of 8, codes 8, 10, 12 and 14 can be handed out. A caller that still needs the
        // samples there must put them in the excluded lists.
        bool skip = (c < 4 * n && (c & 1) != 0) || c == 17 || c == 19 || c == 24 || c == 26;
        // Both lists share uiLength and are read in step, so a shorter one has to be padded. With
        // length 0 neither pointer is read.
        for (MUINT32 j = 0; j < uiLength && !skip; ++j) skip = c == puiExcludedA[j] || c == puiExcludedB[j];
        if (skip) continue;
        puiOut[written++] = c;
        if (written == uiCount) return MTRUE;
    }
}

void BuiltinProgram::RotateCoords(MUINT32 q, float* ua, float* ub, float* va, float* vb) {
    // All four inputs are copied first, because the outputs overwrite the same variables.
    const float a = *ua, b = *ub, c = *va, d = *vb;
    switch (q) {
    case 1: *ua = 1.0f - d, *ub = 1.0f - c, *va = a, *vb = b; break;
    case 2: *ua = 1.0f - b, *ub = 1.0f - a, *va = 1.0f - d, *vb = 1.0f - c; break;
    case 3: *ua = c, *ub = d, *va = 1.0f - b, *vb = 1.0f - a; break;
    default: break;
    }
}

// Maps the visible part of dst back into src and stores three normalised corners in record i.
// Example without rotation: dst 100 wide clipped at 25, src 0 to 200, texture 400 wide. The
// fractions 0.25 and 1 give texels 50 and 200, the offset is 1.5, and L is 51.5 / 400. On failure
// the record is left as it was.
MBOOL BuiltinProgram::ComputeSourceCoords(MUINT32 i, const MRECT32& dst, const MRECT32& clip, MUINT32 texW,
                                          MUINT32 texH, const MRECT32& src, MUINT32 mx, MUINT32 my, MUINT32 rot,
                                          MUINT32 exact, MUINT32 noYOffset) {
    // Going from destination back to source needs the opposite turn, so 1 and 3 trade places while
    // 0 and 2 are their own inverses.
    static constexpr MUINT32 kTextureTurn[4] = {0, 3, 2, 1};
    rot &= 3;
    const MINT32 w = dst.right - dst.left, h = dst.bottom - dst.top;
    // Rejecting empty rectangles and zero texture sizes here keeps the divisions and remainders
    // below from dividing by zero.
    if (w < 1 || h < 1 || texW == 0 || texH == 0) return MFALSE;
    const MINT32 x0 = clip.left > dst.left ? clip.left : dst.left;
    const MINT32 x1 = clip.right < dst.right ? clip.right : dst.right;
    const MINT32 y0 = clip.top > dst.top ? clip.top : dst.top;
    const MINT32 y1 = clip.bottom < dst.bottom ? clip.bottom : dst.bottom;
    if (x1 <= x0 || y1 <= y0) return MFALSE;
    float ua = static_cast<float>(x0 - dst.left) / static_cast<float>(w);
    float ub = static_cast<float>(x1 - dst.left) / static_cast<float>(w);
    float va = static_cast<float>(y0 - dst.top) / static_cast<float>(h);
    float vb = static_cast<float>(y1 - dst.top) / static_cast<float>(h);
    RotateCoords(kTextureTurn[rot], &ua, &ub, &va, &vb);
    const MINT32 sw = src.right - src.left, sh = src.bottom - src.top;
    // After a quarter turn the source width runs along the destination height, so the scale of
    // each source axis must use the other destination extent.
    const MINT32 W = (rot & 1) ? h : w, H = (rot & 1) ? w : h;
    const float s0 = ua * static_cast<float>(sw) + static_cast<float>(src.left);
    const float s1 = ub * static_cast<float>(sw) + static_cast<float>(src.left);
    const float t0 = va * static_cast<float>(sh) + static_cast<float>(src.top);
    const float t1 = vb * static_cast<float>(sh) + static_cast<float>(src.top);
    // The offset is half a destination pixel measured in texels, which is 0.5 for an unscaled
    // copy. A nonzero noYOffset does not remove the vertical offset but fixes it at half a texel.
    float ox = sw != 0 ? 0.5f * static_cast<float>(sw) / static_cast<float>(W) : 0.5f;
    float oy = (sh != 0 && noYOffset == 0) ? 0.5f * static_cast<float>(sh) / static_cast<float>(H) : 0.5f;
    if (exact == 0) {
        // An even reduction puts the sample on the border between two texels, and the extra half
        // moves it to a texel centre: 200 to 100 gives 1.0, then 1.5. The remainder test stops a
        // quotient that merely rounded to a whole float from counting. A nonzero exact keeps the
        // border position.
        if (ox == static_cast<float>(static_cast<MINT64>(ox)) && sw % W == 0) ox += 0.5f;
        if (oy == static_cast<float>(static_cast<MINT64>(oy)) && sh % H == 0) oy += 0.5f;
    }
    // The offset has to point the way the source is walked. Mirroring and rotation each reverse
    // that direction, so when both apply to an axis the two sign changes cancel.
    if (mx != 0) ox = -ox;
    if (rot == 2 || rot == 3) ox = -ox;
    if (my != 0) oy = -oy;
    if (rot == 1 || rot == 2) oy = -oy;
    float L = (s0 + ox) / static_cast<float>(texW), R = (s1 + ox) / static_cast<float>(texW);
    float T = (t0 + oy) / static_cast<float>(texH), B = (t1 + oy) / static_cast<float>(texH);
    // The ends trade places after the offset is added, so the negated offset lands on the right
    // one. Mirroring 100 texels unscaled gives L = 99.5 / texW, the centre of the last texel.
    if (mx != 0) {
        const float t = L;
        L = R;
        R = t;
    }
    if (my != 0) {
        const float t = T;
        T = B;
        B = t;
    }
    SourceCoordRecord r = GetSourceRecord(i);
    // The three pairs belong to the destination's top left, top right and bottom left corners.
    // With rot 1 the first two share L and go from B to T, so moving right in the destination
    // moves up in the source. The r field keeps its value.
    switch (rot) {
    case 0: r.s0 = L, r.t0 = T, r.s1 = R, r.t1 = T, r.s2 = L, r.t2 = B; break;
    case 1: r.s0 = L, r.t0 = B, r.s1 = L, r.t1 = T, r.s2 = R, r.t2 = B; break;
    case 2: r.s0 = R, r.t0 = B, r.s1 = L, r.t1 = B, r.s2 = R, r.t2 = T; break;
    default: r.s0 = R, r.t0 = T, r.s1 = R, r.t1 = B, r.s2 = L, r.t2 = T; break;
    }
    SetSourceRecord(i, r);
    return MTRUE;
}

void BuiltinProgram::SetSourceSlice(MUINT32 i, MUINT32 uiSlice, MUINT32 uiDepth) {
    SourceCoordRecord r = GetSourceRecord(i);
    // Addresses the centre of a slice: slice 1 of 4 gives 1.5 / 4 = 0.375. With a depth below 2
    // the slice number is ignored and the coordinate is 0.
    r.r = uiDepth >= 2 ? (static_cast<float>(uiSlice) + 0.5f) / static_cast<float>(uiDepth) : 0.0f;
    SetSourceRecord(i, r);
}

// ---------------------------------------------------------------------------
// The fixed programs

const MUINT64 kBlitProgramWords[BuiltinBlitProgram::kWords] = {
    0xF2FE014FE63F291D,
    0xB2FE014FE6BF291E,
    0,
    0,
    0xB2FE014FE63F0A1C,
    0xB2FE014FE6BF0B1C,
    0xA2DEB14FE2BF861C,
    0xA2DEB14FE2FF871C,
    0xE2DE817FE63F881C,
    0xA2DE817FE6BF891C,
    0xAEDFFD70C23FA91D,
    0xAEDFFD70E27FA91E,
    0xEEFF8140063FA91D,
    0xAEFF814046BFA91E,
    0,
    0,
    0xAEFF8140063F841C,
    0xAEFF814046BF851C,
    0xA2DEB14FE13F861C,
    0xA2DEB14FE17F871C,
    0xE2DE817FE63F881C,
    0xA2DE817FE6BF891C,
    0xAEDFFD70C23FA91D,
    0xAEDFFD70E27FA91E,
    0xEE80831FFFFF911C,
    0xAE80C31FFFFF931C,
    0,
    0,
    0xF37E415FE03C049C,
    0xB37E415FE0BC059C,
    0xAEFF8140863FA91D,
    0xAEFF8140A6BFA91E,
    0xAE9E031FFFFF841C,
    0xEFDFC1001FFF839C,
    0xAFDFC1005FFF8C9C,
    0xAEFF8140863FA91D,
    0xAEFF814086BFA91E,
    0xEE9FCF1FFFC0111C,
    0xAE9FCF1FFFC1131C,
    0,
    0,
    0xA2DE714FE03F841C,
    0xA2DE714FE0BF851C,
    0xE3DE014FE13F839C,
    0xA3DE014FE17F8C9C,
    0xAEFF8140063FA91D,
    0xAEFF814046BFA91E,
    0xA2DE714FE63F841C,
    0xA2DE714FE6BF851C,
    0xA3DE000FE13F83BC,
    0xA3DE000FE17F8CBC,
    0xE3FE3FFFE13F83BC,
    0xA3FE3FFFE17F8CBC,
    0xAEFF8140063FA91D,
    0xAEFF814046BFA91E,
    0xA2DE714FE03F841C,
    0xA2DE714FE0BF851C,
    0xA3DE014FE13F839C,
    0xA3DE014FE17F8C9C,
    0xAEFF8140063F841C,
    0xAEFF814046BF851C,
    0xA2DEB14FE13F861C,
    0xA2DEB14FE17F871C,
    0xE2DE817FE63F881C,
    0xA2DE817FE6BF891C,
    0xAEDFFD70C23FA91D,
    0xAEDFFD70E27FA91E,
    0xEC8401331FFF841C,
    0xB2FE014FE13F061C,
    0xAC8401F0DFFFAD1C,
    0,
    0xEC8401331FFF841C,
    0xB2FE014FE13F061C,
    0xAC8401F0DFFF911C,
    0,
    0xAEFF8140063F841C,
    0xEEDFF140413F861C,
    0xEEDFC170463F881C,
    0xEEDFFD70C23FA91C,
    0,
};

const MUINT64 kDepthProgramWords[4] = {0xAE9FC31FFFFF911C, 0xAE9FC31FFFFF931C, 0xAE9FC31FFFFF951C, 0xAE9FC31FFFFF971C};
const MUINT64 kSubSurfaceProgramWords[4] = {0xE01FC00FFFFF8000, 0xA01FC00FFFFF8000, 0xA01FC00FFFFF8000,
                                            0xA01FC00FFFFF8000};

namespace {

// The six-word block of the blit program: two reads of the given codes,
// two of the interpolated inputs (the first opening a group), and their
// combination into output 41. The reading words take code a or b in SrcB.
struct BlockWord {
    // The word with its other operands in place; the SrcB it carries is replaced when readsSource
    // is set.
    MUINT64 base;
    bool readsSource;
};
constexpr BlockWord kBlitBlock[6] = {
    {0xA2DEB14FE2BF861C, true},  {0xA2DEB14FE2FF871C, true},  {0xE2DE817FE63F881C, false},
    {0xA2DE817FE6BF891C, false}, {0xAEDFFD70C23FA91D, false}, {0xAEDFFD70E27FA91E, false},
};

}  // namespace

// Writes six words from uiFirst, giving a to the even reading word and b to the odd one, and
// returns the index after the block. The instruction count is not touched, so the block must lie
// inside a range that is counted elsewhere.
MUINT32 BuiltinBlitProgram::EmitBlock(MUINT32 uiFirst, MUINT32 a, MUINT32 b) {
    for (MUINT32 k = 0; k < 6; ++k) {
        MUINT64 w = kBlitBlock[k].base;
        if (kBlitBlock[k].readsSource) w = SetHwField(w, HwField::SrcB, (k & 1) ? b : a);
        SetWord(uiFirst + k, w);
    }
    return uiFirst + 6;
}

MUINT32 BuiltinBlitProgram::BuildProgram() {
    LoadWords(kBlitProgramWords, kWords);
    // The three copies of the six-word block.
    EmitBlock(6, 10, 11);
    // The copies cover words 6 to 11, 18 to 23 and 61 to 66. They must follow LoadWords, which
    // writes the whole table and would overwrite them.
    EmitBlock(18, 4, 5);
    EmitBlock(61, 4, 5);
    return kWords;
}

MBOOL BuiltinBlitProgram::Init() {
    if (!BuiltinProgram::Init()) return MFALSE;
    HwStateParts& p = m_oState;
    // These blocks are added to those the base Init marked, whereas InitSmallProgram assigns its
    // masks and drops the earlier ones.
    p.g4.uiInUse |= B4::Flag(B4::kControl) | B4::Flag(B4::kProgram) | B4::Flag(B4::kConstants) | B4::Flag(B4::kKey);
    p.g4.uiReg88 = 0x00103303u;
    p.g4.uiReg89 = 0x10207FF8u;
    p.g4.uiRegC1 = 0;
    p.g4.oProgramSurface = kDefaultSurfaceAddress;
    p.g4.uiReg92 = 0xFFFFFFFFu;
    SetInstructionCount(BuildProgram());
    p.g9.uiInUse |= B9::Flag(B9::kReg6A);
    p.g9.uiReg6A = 0;
    p.g1.uiRegEC = 0;
    p.g1.uiRegD7 = 0;
    p.g1.uiRegEF = 0xAA;
    return MTRUE;
}

// Shared setup of the four-word programs. It must run after the base Init, because it assigns the
// in-use masks outright and so narrows them to the blocks named here.
void BuiltinProgram::InitSmallProgram(const SmallProgramState& st, const MUINT64* pWords, bool bMarkerByClass) {
    HwStateParts& p = m_oState;
    p.g6.uiInUse = B6::Flag(B6::kColorTarget) | B6::Flag(B6::kRegB8) | B6::Flag(B6::kRegBC) | B6::Flag(B6::kRegAD) |
                   B6::Flag(B6::kRegA8) | B6::Flag(B6::kRegAB) | B6::Flag(B6::kBounds) | B6::Flag(B6::kContributions);
    p.g6.uiRegA8 = st.uiRaster5;
    p.g6.uiRegA9 = st.uiRaster6;
    p.g6.uiRegAB = p.g6.uiRegAC = st.uiRasterBounds;
    p.g6.uiRegAE = 0x22444442u;
    p.g6.uiRegF0Part = st.uiControl;
    p.g6.uiRegEFPart = st.uiOutput8;
    p.g4.uiInUse = st.uiShading2;
    p.g4.uiReg88 = st.uiShading4;
    p.g4.uiReg89 = 0x10007FF8u;
    p.g4.oProgramSurface = kDefaultSurfaceAddress;
    p.g4.uiProgramId = 0xFAFA;
    LoadWords(pWords, 4);
    // The depth words are built without the marker and get it on word 0;
    // the sub-surface words carry it already.
    if (bMarkerByClass) SetMarker(0, 1);
    // The base Init marked more blocks for each unit, among them the auxiliary surface. Assigning
    // the masks leaves just the unit register and texture, plus the unit register and surface of
    // the auxiliary part.
    for (MUINT32 i = 0; i < HwStateGroup4::kUnits; ++i) {
        p.units[i].uiInUse = BU::Flag(BU::kUnitReg) | BU::Flag(BU::kTexture);
        p.aux[i].uiInUse = BA::Flag(BA::kUnitReg) | BA::Flag(BA::kSurface);
        p.aux[i].uiReg79 = 0xCC010001u;
    }
    p.g5.uiInUse = B5::Flag(B5::kReg22Part);
    // The same two values went into the raster part above as uiRegEFPart and uiRegF0Part. A change
    // to one copy has to be made to the other to keep the parts in agreement.
    p.g1.uiRegEF = st.uiOutput8;
    p.g1.uiRegF0 = st.uiControl;
}

MBOOL BuiltinDepthProgramA::Init() {
    if (!BuiltinProgram::Init()) return MFALSE;
    InitSmallProgram({0x1F, 0x08FFFF00u, 0, 0xE0000600u, 0x20004000u, 3, 0}, kDepthProgramWords, true);
    return MTRUE;
}

MBOOL BuiltinDepthProgramB::Init() {
    if (!BuiltinProgram::Init()) return MFALSE;
    // Loads the same four words as the other depth program. The two differ in state alone, in the
    // first, fourth, fifth and last values of this list.
    InitSmallProgram({0x1241F, 0x08FFFF00u, 0, 0xC0000600u, 0xC0004000u, 3, 0x01000000u}, kDepthProgramWords, true);
    return MTRUE;
}

MBOOL BuiltinSubSurfaceProgram::Init() {
    if (!BuiltinProgram::Init()) return MFALSE;
    InitSmallProgram({0x1C, 0, 0xFFFFFFFFu, 0xC0000600u, 0xC0004000u, 7, 0x01000000u}, kSubSurfaceProgramWords, false);
    // Entries and registers 0 and 1 are named outright, since AddConstant would append after the
    // constants already bound and choose the register itself. The parameters are bound by address,
    // so they are members of the program.
    BindConstant(0, 0, &m_oParam0);
    BindConstant(1, 1, &m_oParam1);
    SetConstantCount(2);
    return MTRUE;
}
