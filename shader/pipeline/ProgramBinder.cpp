// The program binder of one hardware program: its inputs and fetch
// records, the link-time binding of inputs, samplers and registers, and
// the draw-time refresh of the parts that depend on the render state.
#include "shader/pipeline/ProgramBinders.h"

#include <string.h>

namespace {

using namespace FetchBits;
namespace IB = BinderInputBits;
namespace EB = VertexElementBits;

// Valid for n below 32 only, since a larger shift is undefined; AddFetchRecord therefore drops
// selectors above 3 before it tests them here.
constexpr bool Bit(MUINT32 w, MUINT32 n) { return ((w >> n) & 1) != 0; }

// The element components a fetch takes, one bit per component.
constexpr MUINT8 kTakeX = 1, kTakeXY = 3, kTakeXYZ = 7, kTakeXYZW = 15, kTakeNone = 0;

// Per element type: the fetch format, the format the fixed-function path
// fetches it with, and the element components it supplies; kNoFormat for the
// types that give the defaults only.
struct FetchType {
    // Read only by FetchTypesInOrder; lookups index the table directly and never search by this
    // field.
    MUINT8 ucType;
    MUINT8 ucFormat, ucFixedFormat, ucComponents;
};
constexpr MUINT32 kFetchTypeCount = 24;
constexpr FetchType kFetchTypes[kFetchTypeCount] = {
    {kDeclFloat1, 0, 0, kTakeX},
    {kDeclFloat2, 0, 0, kTakeXY},
    {kDeclFloat3, 0, 0, kTakeXYZ},
    {kDeclFloat4, 0, 0, kTakeXYZW},
    {kDeclColor, 12, 12, kTakeXYZW},  // x and z exchanged by AddFetchRecord
    {kDeclUbyte4, 11, 11, kTakeXYZW},
    {kDeclShort2, 6, 6, kTakeXY},
    {kDeclShort4, 6, 6, kTakeXYZW},
    {kDeclUbyte4N, 12, 12, kTakeXYZW},
    {kDeclShort2N, 8, 7, kTakeXY},
    {kDeclShort4N, 8, 7, kTakeXYZW},
    {kDeclUshort2N, 5, 5, kTakeXY},
    {kDeclUshort4N, 5, 5, kTakeXYZW},
    {kDeclUdec3, kNoFormat, kNoFormat, kTakeNone},
    {kDeclDec3N, kNoFormat, kNoFormat, kTakeNone},
    {kDeclFloat16x2, 9, 9, kTakeXY},
    {kDeclFloat16x4, 9, 9, kTakeXYZW},
    {kDeclUnused, kNoFormat, kNoFormat, kTakeNone},
    {kDeclDriver18, 13, 13, kTakeXYZW},
    {kDeclDriverColour, 15, 14, kTakeXYZW},
    {kDeclDriver20, 4, 4, kTakeXY},
    {kDeclDriver21, 4, 4, kTakeXYZW},
    {kDeclDriver22, 3, 3, kTakeXYZW},  // format chosen by the sprite flag in AddFetchRecord
    {kDeclDriver23, 4, 4, kTakeX},
};
// Checked at compile time because AddFetchRecord uses the element type as the row number. A row
// inserted out of place would otherwise quietly give one type the format of another.
constexpr bool FetchTypesInOrder() {
    for (MUINT32 i = 0; i < kFetchTypeCount; ++i)
        if (kFetchTypes[i].ucType != i) return false;
    return true;
}
static_assert(FetchTypesInOrder(), "row i is element type i");
static_assert(kFetchTypes[kDeclShort4N].ucFormat == 8 && kFetchTypes[kDeclShort4N].ucFixedFormat == 7);
static_assert(kFetchTypes[kDeclDriverColour].ucFormat == 15 && kFetchTypes[kDeclDriverColour].ucFixedFormat == 14);
static_assert(kFetchTypes[kDeclDriver23].ucComponents == kTakeX && kFetchTypes[kDeclUdec3].ucFormat == kNoFormat);

// Builds the first word of a fetch record. sel holds four selectors in x, y, z, w order: 0 to 3
// name an element component, the other values are kOne, kZero or kUnwritten.
MUINT32 Control(const MUINT32* sel, MUINT32 fmt, MUINT32 reg, MUINT32 offset, MUINT32 cls) {
    return kClass.Put(cls) | kX.Put(sel[0]) | kY.Put(sel[1]) | kZ.Put(sel[2]) | kW.Put(sel[3]) | kFormat.Put(fmt) |
           kRegister.Put(reg) | kOffset.Put(offset);
}

}  // namespace

// ---------------------------------------------------------------------------
// Inputs

NotifierA::Element BinderInput::Pack() const {
    // The layout reuses the vertex element format, so the stream field carries the input's
    // register here, not a stream. An element of the declaration holds a real stream in that
    // field; the two kinds must not be mixed.
    NotifierA::Element e;
    e.uiPacked =
        EB::kStream.Put(uiRegister) | EB::kType.Put(uiType) | EB::kUsage.Put(uiUsage) | EB::kUsageIndex.Put(uiIndex);
    // Three four-bit masks and three flags share this word. Each mask is cut to four bits so that
    // a stray high bit cannot spill into its neighbour.
    e.uiComponents = (uiComponents & 15) | (uiDefaults & 15) << IB::kDefaultShift |
                     (uiClassMask & 15) << IB::kClassShift | (bSwap ? IB::kSwap : 0) | (bWide ? IB::kWide : 0) |
                     (bHigh ? IB::kHigh : 0);
    return e;
}

// The inverse of Pack. The initialiser is positional, so its order must follow the field order of
// BinderInput; a field added there needs its place here and in Pack.
BinderInput BinderInput::Unpack(const NotifierA::Element& e) {
    const MUINT32 c = e.uiComponents;
    return BinderInput{EB::kStream.Get(e.uiPacked),
                       EB::kType.Get(e.uiPacked),
                       EB::kUsage.Get(e.uiPacked),
                       EB::kUsageIndex.Get(e.uiPacked),
                       c & 15,
                       (c >> IB::kDefaultShift) & 15,
                       (c >> IB::kClassShift) & 15,
                       (c & IB::kSwap) != 0,
                       (c & IB::kWide) != 0,
                       (c & IB::kHigh) != 0};
}

void ProgramStatePart::Reset() {
    // The clear comes first, since it would wipe the program's initial state and the default
    // addresses set below it.
    memset(static_cast<void*>(this), 0, sizeof *this);
    oProgram.Init();
    for (SurfaceAddress& a : aoProgramAddress) a = kDefaultSurfaceAddress;
    for (SamplerSlot& s : aSamplers) s.oAddress = kDefaultSurfaceAddress;
    for (UnitSlot& u : aUnits) u.oAddress = kDefaultSurfaceAddress;
    for (SurfaceAddress& a : oOutput.aoColour) a = kDefaultSurfaceAddress;
    for (SurfaceAddress& a : oOutput.aoAux) a = kDefaultSurfaceAddress;
    for (OutputPart::DepthSlot& d : oOutput.aDepth) d.oAddress = kDefaultSurfaceAddress;
    oOutput.oObject = kDefaultSurfaceAddress;
}

// ---------------------------------------------------------------------------
// Fetch records

namespace {

// The input's kind as the set-up unit interpolates it: colours 0-3 are
// kinds 1-4, texture coordinates of units 0-3 kinds 5-8 (the coordinates
// point sprites replace), the position kind 0. Every other interpolated
// value (a GLSL varying, the fog coordinate, the coordinates of units 4-7)
// is interpolated as a texture coordinate that no point sprite replaces:
// kind 9. Kind 0 is the position's alone, so that the set-up can tell it
// from a four-component value beside it.
MUINT8 InterpolationKind(MUINT32 uiUsage, MUINT32 uiIndex) {
    // Usage 10 index 2 gives kind 3 and usage 5 index 3 gives kind 8, while usage 5 index 4 fails
    // the range test and falls through to kind 9.
    if (uiUsage == 10 && uiIndex < 4) return static_cast<MUINT8>(1 + uiIndex);
    if (uiUsage == 5 && uiIndex < 4) return static_cast<MUINT8>(5 + uiIndex);
    if (uiUsage == 5 || uiUsage == 11 || uiUsage == 14 || uiUsage == 15) return 9;
    return 0;
}

}  // namespace

// Turns one input into one fetch record, or two when the class mask splits its components. el is
// the matching declaration element, or null when the declaration has none; the selectors then stay
// at the input's defaults. The steps on sel build on each other: defaults, element components, the
// copy of x to w, the component mask, then the swap. Returns MFALSE, with nothing written to the
// part, when the records do not fit.
MBOOL ProgramBinder::AddFetchRecord(ProgramStatePart* part, const NotifierA::Element* el, const BinderInput& in,
                                    MUINT32 bProjection, MUINT32 bFlagB, MUINT32 bSprite, MUINT32 bFixedFunction) {
    MUINT32 sel[4];
    // Every component starts as a constant, so whatever the element cannot supply keeps its
    // default. Defaults of 8, as the position has, give 0, 0, 0, 1.
    for (MUINT32 c = 0; c < 4; ++c) sel[c] = Bit(in.uiDefaults, c) ? kOne : kZero;
    const MUINT32 type = el != nullptr ? EB::kType.Get(el->uiPacked) : in.uiType;
    MUINT32 stream = el != nullptr ? EB::kStream.Get(el->uiPacked) : 36;
    MUINT32 offset = el != nullptr ? EB::kOffset.Get(el->uiPacked) : 0;
    // A type beyond the table is treated like the rows without a format: it takes no component and
    // leaves the defaults.
    const FetchType ft = type < kFetchTypeCount ? kFetchTypes[type] : FetchType{0, kNoFormat, kNoFormat, kTakeNone};
    MUINT32 fmt = bFixedFunction ? ft.ucFixedFormat : ft.ucFormat;
    if (type == kDeclDriver22) fmt = bSprite ? 0 : 3;
    // Without an element the stream and offset depend on the input's own type and usage. For usage
    // 17, index 6 gives offset 0, index 7 gives 1 and the rest give 2.
    if (el == nullptr) {
        if (type == kDeclDriver20 && in.uiUsage == 17) {
            stream = 35;
            offset = in.uiIndex == 6 ? 0 : in.uiIndex == 7 ? 1 : 2;
        }
        if (type == kDeclDriver22) stream = 34;
    } else {
        const MUINT32 have = el->uiComponents & 15;
        // A wide input takes two selectors for each half of its components. For kDeclFloat2, which
        // is type 1, the low form sets x and y to selectors 0 and 2, and the high form to 1 and 3.
        // An input that names z or w reads from an offset 2 further on. The type number doubles as
        // the last component to fill, so this relies on the four float types being 0 to 3.
        if (in.bWide && type <= kDeclFloat4) {
            fmt = 4;
            if (in.uiComponents & 12) offset += 2;
            const MUINT32 xz = in.bHigh ? 1 : 0, yw = in.bHigh ? 3 : 2;
            const MUINT32 words[4] = {xz, yw, xz, yw};
            for (MUINT32 c = 0; c <= type; ++c) sel[c] = words[c];
        } else if (type == kDeclColor) {
            static constexpr MUINT32 kSwapped[4] = {2, 1, 0, 3};
            for (MUINT32 c = 0; c < 4; ++c)
                if (Bit(have, kSwapped[c])) sel[c] = kSwapped[c];
        } else if (type == kDeclDriver22 && (in.uiComponents & 15) != 15) {
            // With a partial component mask the element's x goes to w. BindInputs relies on this
            // when it adds register 12 with mask 8.
            if (Bit(have, 0)) sel[3] = 0;
        } else {
            // A component is taken only if both the type supplies it and the element holds it; a
            // two-component type thus leaves z and w at their defaults.
            for (MUINT32 c = 0; c < 4; ++c)
                if (Bit(ft.ucComponents, c) && Bit(have, c)) sel[c] = c;
        }
    }
    // Must come before the mask below, which may turn x into kUnwritten; w has to receive the
    // value x had until then.
    if (bFlagB) sel[3] = sel[0];
    // Components the input does not name are left unwritten. Projection keeps w even when it is
    // not named: a mask of 3 then yields x, y, unwritten, w.
    for (MUINT32 c = 0; c < 4; ++c)
        if (!Bit(in.uiComponents, c) && !(c == 3 && bProjection)) sel[c] = kUnwritten;
    // The halves change places after masking so that the unwritten marks move along: 0, 1,
    // unwritten, unwritten becomes unwritten, unwritten, 0, 1.
    if (in.bSwap) {
        const MUINT32 x = sel[0], y = sel[1];
        sel[0] = sel[2];
        sel[1] = sel[3];
        sel[2] = x;
        sel[3] = y;
    }
    // The class mask splits element selectors into those inside and outside it.
    bool anyInside = false, anyOutside = false;
    // Constants and unwritten components belong to neither side, so they cannot force a split by
    // themselves.
    for (MUINT32 c = 0; c < 4; ++c) {
        if (sel[c] > 3) continue;
        if (Bit(in.uiClassMask, sel[c]))
            anyInside = true;
        else
            anyOutside = true;
    }
    const MUINT32 reg = in.uiRegister & 31;
    FetchRecord recs[2];
    MUINT32 n = 0;
    if (!(anyInside && anyOutside)) {
        recs[n++] = {Control(sel, fmt, reg, offset, anyInside ? 1 : 0), stream & 63};
    } else {
        // One record holds one class, so a mixed input becomes two records for the same register,
        // each leaving the other's components unwritten. Selectors 0, 1, 2, 3 with mask 3 give 0,
        // 1, unwritten, unwritten in class 1, then unwritten, unwritten, 2, 3 in class 0.
        for (MUINT32 inside : {1u, 0u}) {
            MUINT32 s[4];
            for (MUINT32 c = 0; c < 4; ++c)
                s[c] = sel[c] <= 3 && Bit(in.uiClassMask, sel[c]) == (inside != 0) ? sel[c] : kUnwritten;
            recs[n++] = {Control(s, fmt, reg, offset, inside), stream & 63};
        }
    }
    // Tested for both records at once, so a split input is never stored by half.
    if (part->uiFetchCount + n > ProgramStatePart::kMaxFetch) return MFALSE;
    const MUINT8 kind = InterpolationKind(in.uiUsage, in.uiIndex);
    for (MUINT32 i = 0; i < n; ++i) {
        // aucFetchKind runs parallel to aFetch. The kind is stored before the count moves on in
        // the next line, and both halves of a split input get the same kind.
        part->aucFetchKind[part->uiFetchCount] = kind;
        part->aFetch[part->uiFetchCount++] = recs[i];
    }
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Link time

MBOOL ProgramBinder::AppendInput(const BinderInput& in) {
    // A full layout is reported to the caller, which gives up the whole binding.
    if (oLayout.uiElementCount >= NotifierA::kMaxElements) return MFALSE;
    oLayout.aElements[oLayout.uiElementCount++] = in.Pack();
    return MTRUE;
}

namespace {

// The first match wins when a usage and index occur twice. A null result is no error:
// AddFetchRecord then falls back to the defaults.
const NotifierA::Element* FindElement(const NotifierA* d, MUINT32 usage, MUINT32 index) {
    for (MUINT32 i = 0; i < d->uiElementCount && i < NotifierA::kMaxElements; ++i) {
        const MUINT32 p = d->aElements[i].uiPacked;
        if (EB::kUsage.Get(p) == usage && EB::kUsageIndex.Get(p) == index) return &d->aElements[i];
    }
    return nullptr;
}

// No user vertex shader runs: the link object's fixed-function flag, or an
// early profile whose vertex shader handle names none.
bool NoUserVertexShader(const BinderState& s) {
    // The tests run from the strongest to the weakest. The link flag decides alone; from profile 6
    // on the handle is not looked at; with the profile flag or profile 5 a zero handle means none;
    // for the rest the handle's low bit must be set and the shader live.
    if (s.bLinkFixedFunction) return true;
    if (s.uiProfile >= 6) return false;
    if (s.bProfileFlag || s.uiProfile == 5) return s.uiVertexShaderHandle == 0;
    return (s.uiVertexShaderHandle & 1) == 0 || !s.bVertexShaderLive;
}

}  // namespace

// Works in two passes. The first collects the program's inputs, the position and the extra pixel
// inputs in oLayout; the second looks up each one in the declaration and appends its fetch records
// in layout order. A missing declaration, a full table or an unusable index entry ends it with
// MFALSE, and Init fails with it.
MBOOL ProgramBinder::BindInputs() {
    BinderState& st = *poState;
    auiExtraFetch[0] = st.auiExtraFetch[0];
    auiExtraFetch[1] = st.auiExtraFetch[1];
    bExtraFetch = st.bExtraFetch;
    const NotifierA* decl = st.poDeclaration;
    poPart->poDeclaration = decl;
    if (decl == nullptr) return MFALSE;
    // The program's own inputs, as its set's input bindings name them.
    oLayout.uiElementCount = 0;
    if (!oLayout.SetFromPrograms(*poSet, uiIndex, uiIndex)) return MFALSE;
    const bool pixel = !bVertex;
    // The position.
    if (!AppendInput(BinderInput{0,
                                 bVertex                         ? 20u
                                 : (poProgram->m_ucFlags & 0x40) ? 2u
                                                                 : 3u,
                                 9, bVertex ? 1u : 0u, 15, 8, 0, 0, 0, 0}))
        return MFALSE;

    // What the declaration holds.
    bool has50 = false, has01 = false, pointSize = false;
    // Collects the distinct indices of usage 18, at most two. Indices 0, 0, 1 leave a count of 2;
    // a further index 2 fails the binding.
    MUINT32 idx18[2] = {}, n18 = 0;
    const bool noUserVs = NoUserVertexShader(st);
    for (MUINT32 i = 0; i < decl->uiElementCount && i < NotifierA::kMaxElements; ++i) {
        const MUINT32 p = decl->aElements[i].uiPacked, u = EB::kUsage.Get(p), x = EB::kUsageIndex.Get(p);
        has50 |= u == 5 && x == 0;
        has01 |= u == 0 && x == 1;
        // A point size in the declaration counts only when one of these conditions holds;
        // otherwise it adds no input below.
        if (u == 4 && x == 0) pointSize |= !st.bFixedFunction || noUserVs || st.bPointSize || Bit(st.ucSpriteBits, 4);
        if (u == 18 && !(n18 >= 1 && idx18[0] == x) && !(n18 == 2 && idx18[1] == x)) {
            if (n18 == 2) return MFALSE;
            idx18[n18++] = x;
        }
    }
    const bool sprites = st.bPointSprites != 0;
    const bool S = Bit(st.ucSpriteBits, 4) && (((st.ucSpriteMode >> 4) & 3) == 1 || ((st.ucSpriteBits >> 5) & 3) == 1);
    const bool V = (st.uiVertexBlend & 0x7E) != 0;
    // Register 11 is wanted by several of the extra inputs. The two adds that test this flag give
    // way to an earlier user, so the order of the adds below decides who gets the register.
    bool reg11Free = true;
    const auto add = [&](MUINT32 reg, MUINT32 type, MUINT32 usage, MUINT32 index, MUINT32 comps, MUINT32 defaults) {
        if (reg == 11) reg11Free = false;
        return AppendInput(BinderInput{reg, type, usage, index, comps, defaults, 0, 0, 0, 0});
    };
    // Each add is chained through ok, so after the first failure the later ones are skipped and
    // the single test at the end reports it.
    bool ok = true;
    // Mask 1 with default 1 makes x the constant one if no element is found at fetch time.
    if (pixel && pointSize) ok = ok && add(14, 0, 4, 0, 1, 1);
    if (pixel && pointSize && sprites && (S || V) && !(S && V && has01)) ok = ok && add(11, 0, 4, 0, 1, 1);
    if (pixel && sprites) {
        // Without sprite coordinates only w is asked for, which AddFetchRecord fills from the
        // element's x.
        ok = ok && add(12, 22, 16, 0, st.bSpriteCoordinates ? 15 : 8, 0);
        ok = ok && add(13, 3, 0, 0, 15, 0);
    }
    if (pixel && sprites && has01 && V) ok = ok && add(11, 3, 0, 1, 15, 0);
    if (has50 && reg11Free && uiIndex == 0 && st.bSpriteWord) ok = ok && add(11, 3, 5, 0, 15, 0);
    if (pixel && n18 != 0) ok = ok && add(11, 3, 18, idx18[0], 15, 0);
    if (pixel && st.bSpriteCoordinates && reg11Free) ok = ok && add(11, 3, 0, 0, 15, 0);
    if (!ok) return MFALSE;

    // The fetch records.
    poPart->uiFetchCount = 0;
    const bool indexTable = st.bFixedFunction && st.bIndexTable;
    if (indexTable && st.puiIndexTable == nullptr) return MFALSE;
    for (MUINT32 i = 0; i < oLayout.uiElementCount; ++i) {
        const BinderInput in = BinderInput::Unpack(oLayout.aElements[i]);
        // u and x are only the search key for the declaration. The remapping below changes them
        // but not the input itself, so the register, the component mask and the interpolation kind
        // still come from the program's own usage.
        MUINT32 u = in.uiUsage, x = in.uiIndex, proj = 0, flagB = 0, sprite = 0;
        if (pixel && uiVersion < 0x300 && u == 5) {
            if (st.bLinkFixedFunction || (noUserVs && !(sprites && st.bLinkStageFlags))) {
                // Each coordinate set has a three-bit field naming the one to read instead. With
                // fields of 0x10, set 1 gives (0x10 >> 3) & 7 = 2, so the input reads usage 5
                // index 2. Masking x with 15 keeps the shift at 45 or less.
                const MUINT32 replaced = static_cast<MUINT32>((st.ullCoordinateFields >> (3 * (x & 15))) & 7);
                // The projection bit is looked up under the replaced or the original number, so x
                // must not be overwritten before this line.
                const MUINT32 y = st.bReplacedProjection ? replaced : x;
                x = replaced;
                if (uiVersion <= 0x103 && Bit(st.uiStageProjection, y & 31)) proj = 1;
            }
        } else if (pixel && uiVersion < 0x300 && u == 11) {
            // An element of usage 11 supplies w from its x through flagB. If the declaration has
            // none, usage 10 index 1 is read in its place, without that copy.
            if (FindElement(decl, 11, x) != nullptr)
                flagB = 1;
            else {
                u = 10;
                x = 1;
            }
        }
        // Chooses between formats 0 and 3 for kDeclDriver22 in AddFetchRecord.
        if (u == 16) sprite = (auiExtraFetch[0] || auiExtraFetch[1] || bExtraFetch) ? 1 : st.bSpriteCoordinates ? 1 : 0;
        if (u == 15 && pixel && indexTable) {
            // The bound is tested before the table is read. An entry of 0xFFFFFFFF marks an index
            // without a match and fails the binding.
            if (x >= st.uiIndexCount || st.puiIndexTable[x] == 0xFFFFFFFFu) return MFALSE;
            x = st.puiIndexTable[x];
        }
        if (!AddFetchRecord(poPart, FindElement(decl, u, x), in, proj, flagB, sprite, st.bFixedFunction)) return MFALSE;
    }
    // With a null element and the sprite flag set, this gives a record of format 0 on stream 34
    // that writes the constant zero to w of register 12. It follows the records of the layout.
    if (auiExtraFetch[0] != 0 &&
        !AddFetchRecord(poPart, nullptr, BinderInput{12, 22, 16, 0, 8, 0, 0, 0, 0, 0}, 0, 0, 1, st.bFixedFunction))
        return MFALSE;
    return MTRUE;
}

// Gives every paired input a sampler, and a unit too unless its flag is set; then every two input
// declarations share a further unit. Sampler numbers follow the paired inputs, while unit numbers
// run on without gaps: of three inputs with the middle one flagged, inputs 0 and 2 get units 0 and
// 1.
MBOOL ProgramBinder::BindSamplers() {
    const HwProgram& p = *poProgram;
    uiSamplerCount = uiUnitCount = 0;
    for (MUINT32 j = 0; j < p.m_ucPairedCount && j < ProgramStatePart::kSamplers; ++j) {
        const HwPairedInput& r = p.m_aPaired[j];
        UnitSlot* unit = nullptr;
        if (!r.m_ucFlag) {
            if (uiUnitCount >= ProgramStatePart::kUnits) return MFALSE;
            unit = &poPart->aUnits[uiUnitCount];
            if (!aUnits[uiUnitCount].InitFromPairedInput(j, r, *poSet, unit)) return MFALSE;
            ++uiUnitCount;
        }
        // The unit is set up first because the sampler is handed its slot; a flagged input passes
        // null.
        if (!aSamplers[j].Init(this, j, poState, &poPart->aSamplers[j], &r, unit)) return MFALSE;
        ++uiSamplerCount;
    }
    // An odd last declaration gets a unit to itself with a null partner, so five declarations take
    // three units. Their numbers continue after the paired inputs.
    for (MUINT32 d = 0, pair = 0; d < p.m_ucInputDeclCount; d += 2, ++pair) {
        if (uiUnitCount >= ProgramStatePart::kUnits) return MFALSE;
        const HwLinkDecl* second = d + 1 < p.m_ucInputDeclCount ? &p.m_aInputDecls[d + 1] : nullptr;
        if (!aUnits[uiUnitCount].InitFromDeclarations(p.m_ucPairedCount + pair, p.m_aInputDecls[d], second, *poSet,
                                                      &poPart->aUnits[uiUnitCount]))
            return MFALSE;
        ++uiUnitCount;
    }
    poPart->uiSamplerCount = uiSamplerCount;
    poPart->uiUnitCount = uiUnitCount;
    return MTRUE;
}

// Chooses the pass mode of one program among uiCount. pbSeen and puiToggle carry over from one
// call to the next, so the result depends on the order in which the programs are initialised. A
// single program keeps mode 0.
void ProgramBinder::SetPassFlags(MUINT32* pbSeen, MUINT32* puiToggle) {
    const HwProgram& p = *poProgram;
    poPart->uiPassMode = 0;
    uiPassToggle = 0;
    MUINT32 mode = 0;
    if (uiCount > 1) {
        if (poState->bPassWord && !bVertex) {
            mode = p.m_ucOutputPairCount == 0 ? 1 : 0;
        } else if (!*pbSeen) {
            // Until a program with output declarations has come by, programs stay at mode 0; the
            // first that has them gets mode 1 and sets the flag.
            if (p.m_ucOutputDeclCount != 0) {
                mode = 1;
                *pbSeen = 1;
            }
        } else if (p.m_ucOutputPairCount != 0) {
            // Programs in mode 3 take alternating toggles: from a start of 0 they get 0, 1, 0. The
            // subtraction needs the value to be 0 or 1.
            mode = 3;
            uiPassToggle = *puiToggle;
            *puiToggle = 1 - *puiToggle;
        } else {
            mode = 2;
        }
    }
    poPart->uiPassMode = mode;
    if (bVertex) {
        poPart->bModeA = poPart->bModeB = 0;
    } else {
        poPart->bModeA = poState->bFixedFunction ? 0 : poState->uiProfile < 6 ? 1 : 0;
        poPart->bModeB = poState->bFixedFunction ? 0 : 1;
        poPart->uiProgramFlag = p.m_ucFlags & 1;
    }
    poPart->auiDirty[0] |= 8;
}

MBOOL ProgramBinder::FinishInstructions() {
    // Finish must run before the word count and the word pointer are read below.
    if (!poProgram->Finish() || poState->puiVersionCounter == nullptr) return MFALSE;
    // The counter is shared through the state and raised before use, so each finished program gets
    // a number of its own until the counter wraps.
    poPart->uiVersion = ++*poState->puiVersionCounter;
    poPart->uiInstructionCount = poProgram->m_uiWordCount;
    poPart->pvInstructions = poProgram->m_pWords;
    poPart->oProgram.uiProgramLength = poProgram->m_uiWordCount;
    // The part borrows the program's words and does not copy them; they have to stay in place as
    // long as the part is used.
    poPart->oProgram.pProgramWords = reinterpret_cast<const MUINT32*>(poProgram->m_pWords);
    return MTRUE;
}

void ProgramBinder::SetRegisterState() {
    const HwProgram& p = *poProgram;
    // Folds the program's masks into one bit per group. An input mask of 0x300 has only its third
    // group of four bits set, which gives bit 18.
    MUINT32 w = p.m_usPairMask;
    for (MUINT32 k = 0; k < 4; ++k)
        if ((p.m_ullInputMask >> (4 * k)) & 15) w |= 1u << (16 + k);
    for (MUINT32 k = 0; k < 4; ++k)
        if ((p.m_ullUnitMask >> (2 * k)) & 3) w |= 1u << (20 + k);
    // The last two unit groups go to bits 25 and 24, in reverse order, so they cannot join the
    // loop above.
    if ((p.m_ullUnitMask >> 8) & 3) w |= 1u << 25;
    if ((p.m_ullUnitMask >> 10) & 3) w |= 1u << 24;
    if (p.m_ucFlags & 2) w |= 1u << 26;
    if (uiVersion <= 0x200) w |= 1u << 27;
    poPart->uiRegisterWord = w;
    for (MUINT32& c : poPart->auiChannel) c = 7;
    const MUINT32 sub = poState->ucSpriteMode & 15;
    // Of the low four mode bits, only 5 to 10, 12, 13 and 15 pass, and only for a pixel program
    // whose upper mode field is 1.
    const bool special = !bVertex && ((poState->ucSpriteMode >> 4) & 3) == 1 && sub != 0 && sub != 1 && sub != 2 &&
                         sub != 3 && sub != 4 && sub != 11 && sub != 14;
    if (special) {
        poPart->uiTextureEnable = 0xF;
        if (poState->ucSpriteBits & 1) {
            poPart->uiSamplerBits = 0;
        } else {
            // Reads the sampler slots, so BindSamplers has to have run.
            for (MUINT32 j = 0; j < uiSamplerCount; ++j)
                if ((poPart->aSamplers[j].uiStateBit & 1) == 0) poPart->uiSamplerBits |= 1u << j;
        }
    } else {
        poPart->uiTextureEnable = 0;
        poPart->uiSamplerBits = 0;
    }
    poPart->auiDirty[1] = 3;
    poPart->auiDirty[2] |= 3;
}

// Checks the arguments, stores them for the other methods and then binds in a fixed order: inputs
// and samplers first, then constants, pass mode, instructions and register state. Any failure
// returns MFALSE at once and leaves the part as filled so far, so it must not be used then.
MBOOL ProgramBinder::Init(BinderState* s, ProgramStatePart* part, HwProgramSet* set, MUINT32 index, MUINT32 count,
                          MUINT32* pbSeen, MUINT32* puiToggle) {
    if (s == nullptr || part == nullptr || set == nullptr || index >= count || count == 0 || index >= set->m_usCount)
        return MFALSE;
    HwProgram* p = &set->m_pPrograms[index];
    // With these limits the units number at most 4 for the paired inputs and 4 for the
    // declarations, two to a unit.
    if (p->m_ucPairedCount > 4 || p->m_ucInputDeclCount > 8) return MFALSE;
    poState = s;
    poPart = part;
    poSet = set;
    poProgram = p;
    uiIndex = index;
    uiCount = count;
    bVertex = (set->m_ucFlags & HwProgramSet::kFlagVertexStage) != 0 ? 1 : 0;
    uiVersion = set->m_uiVersion;
    afFogPair[0] = afFogPair[1] = 1.0f;
    if (!BindInputs() || !BindSamplers()) return MFALSE;
    // Constant sources: the binder's own values beside the state's areas.
    ConstantAreas areas = s->poAreas != nullptr ? *s->poAreas : ConstantAreas{};
    // These four areas are the binder's own arrays, which override the state's entries. Update
    // later rewrites the first three in place without building the sources again.
    areas.puiTextureFactor = reinterpret_cast<const MUINT32*>(afTextureFactor);
    areas.puiSignPair = reinterpret_cast<const MUINT32*>(afSignPair);
    areas.puiSamplePair = reinterpret_cast<const MUINT32*>(afSamplePair);
    areas.puiFogPair = reinterpret_cast<const MUINT32*>(afFogPair);
    ConstantSourceInfo info;
    if (!BuildConstantSources(*p, bVertex, uiVersion, areas, &part->oProgram, &info)) return MFALSE;
    SetPassFlags(pbSeen, puiToggle);
    if (!FinishInstructions()) return MFALSE;
    SetRegisterState();
    SetDepthOutputState();
    // Default addresses and the constant-buffer word.
    part->aoProgramAddress[0] = kDefaultSurfaceAddress;
    part->auiDirty[0] |= 2;
    part->uiConstantBuffer = 0;
    // With a vector limit of 10 and a special limit of 3 the word is 10 << 8 | 80 << 16 | 2 << 24
    // = 0x02500A00. The special limit is halved and rounded up, so 5 would count as 3.
    if (s->bConstantBuffer)
        part->uiConstantBuffer =
            (info.uiVectorLimit & 0x7F) << 8 | 80u << 16 | (((info.uiSpecialLimit + 1) / 2) & 0x7F) << 24;
    part->aoProgramAddress[1] = part->aoProgramAddress[2] = kDefaultSurfaceAddress;
    part->auiDirty[0] |= 4;
    // Runs after SetRegisterState, which sets auiDirty[1].
    part->auiDirty[2] |= part->auiDirty[1];
    // Makes the first Update refresh everything, whatever the state's dirty bits say.
    uiFlags |= BinderFlags::Flag(BinderFlags::kRefresh);
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Draw time

MBOOL ProgramBinder::Update() {
    BinderState& st = *poState;
    const bool R = (uiFlags & BinderFlags::Flag(BinderFlags::kRefresh)) != 0;
    if (bVertex) {
        if (st.poLinkOutput != nullptr && (R || (st.uiDirty & 0x60)) && !UpdateVertexOutputs()) return MFALSE;
    } else if (st.poOutputGroup != nullptr) {
        const BinderOutputGroup& g = *st.poOutputGroup;
        // Pixel outputs are skipped only if no refresh is due and none of the three change masks
        // has a bit set.
        const bool quiet = !R && !(st.uiDirty & 0x20) && !(g.ucChange1 & 0xC3) && !(g.ucChange2 & 0x0F);
        if (!quiet && !UpdatePixelOutputs()) return MFALSE;
    }
    for (MUINT32 j = 0; j < uiSamplerCount; ++j)
        if (!aSamplers[j].Update()) return MFALSE;
    for (MUINT32 j = 0; j < uiUnitCount; ++j)
        if (!aUnits[j].Update(poState)) return MFALSE;
    // Set when a constant the binder owns has been rewritten, so that the part gets a new version
    // number below.
    bool version = R;
    if (!bVertex) {
        if (R || Bit(st.uiDirty, 4)) {
            // The colour is packed as alpha, red, green, blue from the top byte down, while the
            // array runs red, green, blue, alpha. 0x80FF4000 gives about 1.0, 0.25, 0.0 and 0.5.
            afTextureFactor[0] = static_cast<float>((st.uiColour >> 16) & 0xFF) / 255.0f;
            afTextureFactor[1] = static_cast<float>((st.uiColour >> 8) & 0xFF) / 255.0f;
            afTextureFactor[2] = static_cast<float>(st.uiColour & 0xFF) / 255.0f;
            afTextureFactor[3] = static_cast<float>(st.uiColour >> 24) / 255.0f;
            version = true;
        }
        // Only sampler 0 decides the sign. Its record and its resource may both be null, and the
        // old sign then stays.
        if (uiSamplerCount != 0 && aSamplers[0].poRecord != nullptr &&
            (R || (aSamplers[0].poRecord->auiDirty[0] & 1)) && aSamplers[0].poRecord->poResource != nullptr) {
            afSignPair[0] = aSamplers[0].poRecord->poResource->GetMirror() ? -1.0f : 1.0f;
            version = true;
        }
        if (R || st.bMultisampleChanged) {
            MUINT32 c[2];
            for (MUINT32 i = 0; i < 2; ++i) {
                const MUINT32 n = st.auiSampleCount[i];
                // Counts of 0 and 1 both become 1 and anything from 8 up becomes 8, so the product
                // below is never zero and the count less one fits in three bits. Counts of 4 and 2
                // give 128 / 8 = 16 and are stored as 3 and 1.
                c[i] = n >= 8 ? 8 : n <= 1 ? 1 : n;
            }
            afSamplePair[1] = 128.0f / static_cast<float>(c[0] * c[1]);
            poPart->auiSampleCount[0] = (c[0] - 1) & 7;
            poPart->auiSampleCount[1] = (c[1] - 1) & 7;
            poPart->auiDirty[0] |= 1 | 4;
        }
    }
    if (version && st.puiVersionCounter != nullptr) {
        poPart->uiVersion = ++*st.puiVersionCounter;
        poPart->auiDirty[0] |= 4;
    }
    // The accumulated bits are dropped only here, after every sampler and unit has been updated.
    for (MUINT32 j = 0; j < uiSamplerCount; ++j) aSamplers[j].auiAccumulated[0] = aSamplers[j].auiAccumulated[1] = 0;
    uiFlags &= ~BinderFlags::kRefreshBits;
    return MTRUE;
}
