/*
 * Turns a set of hardware programs and the current draw state into one ProgramStatePart per
 * program. StageBinder::Init creates a ProgramBinder for each program and runs them in order,
 * because pass modes depend on what earlier programs output. Each binder fixes its inputs,
 * samplers, units, constants and register word at link time, then leaves a refresh flag set. At
 * draw time StageBinder::Update has the binders rewrite the blocks that the refresh flag or the
 * state's change bits name, and those bits are cleared only after success. Any step that fails
 * returns MFALSE up the chain, and a failed Init releases the whole stage.
 */
#include "shader/pipeline/ProgramBinders.h"

#include <string.h>

#include <new>

namespace {

using namespace FetchBits;
namespace IB = BinderInputBits;
namespace EB = VertexElementBits;

// n must be below 32, or the shift is undefined; callers with a wider index mask it first.
constexpr bool Bit(MUINT32 w, MUINT32 n) { return ((w >> n) & 1) != 0; }

// The element components a fetch takes, one bit per component.
constexpr MUINT8 kTakeX = 1, kTakeXY = 3, kTakeXYZ = 7, kTakeXYZW = 15, kTakeNone = 0;

// Per element type: the fetch format, the format the fixed-function path
// fetches it with, and the element components it supplies; kNoFormat for the
// types that give the defaults only.
struct FetchType {
    MUINT8 ucType;
    // The two formats differ for kDeclShort2N and kDeclShort4N, 8 against 7, and for
    // kDeclDriverColour, 15 against 14; the other rows repeat the same number.
    MUINT8 ucFormat, ucFixedFormat, ucComponents;
};
constexpr MUINT32 kFetchTypeCount = 24;
// AddFetchRecord uses the element type as the row number without a search, so a new type must be
// added at its own index.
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
constexpr bool FetchTypesInOrder() {
    // The check runs at compile time, so a row out of place stops the build instead of giving
    // wrong fetch formats.
    for (MUINT32 i = 0; i < kFetchTypeCount; ++i)
        if (kFetchTypes[i].ucType != i) return false;
    return true;
}
static_assert(FetchTypesInOrder(), "row i is element type i");
static_assert(kFetchTypes[kDeclShort4N].ucFormat == 8 && kFetchTypes[kDeclShort4N].ucFixedFormat == 7);
static_assert(kFetchTypes[kDeclDriverColour].ucFormat == 15 && kFetchTypes[kDeclDriverColour].ucFixedFormat == 14);
static_assert(kFetchTypes[kDeclDriver23].ucComponents == kTakeX && kFetchTypes[kDeclUdec3].ucFormat == kNoFormat);

// Each selector is an element component from 0 to 3, one of the constants kZero and kOne, or
// kUnwritten. cls is 1 for a record whose components lie inside the input's class mask.
MUINT32 Control(const MUINT32* sel, MUINT32 fmt, MUINT32 reg, MUINT32 offset, MUINT32 cls) {
    return kClass.Put(cls) | kX.Put(sel[0]) | kY.Put(sel[1]) | kZ.Put(sel[2]) | kW.Put(sel[3]) | kFormat.Put(fmt) |
           kRegister.Put(reg) | kOffset.Put(offset);
}

}  // namespace

// ---------------------------------------------------------------------------
// Inputs

NotifierA::Element BinderInput::Pack() const {
    // The register number travels in the element's stream field, because these elements describe
    // program inputs and not vertex streams. Component, default and class masks are cut to four
    // bits so that none runs into its neighbour.
    NotifierA::Element e;
    e.uiPacked =
        EB::kStream.Put(uiRegister) | EB::kType.Put(uiType) | EB::kUsage.Put(uiUsage) | EB::kUsageIndex.Put(uiIndex);
    e.uiComponents = (uiComponents & 15) | (uiDefaults & 15) << IB::kDefaultShift |
                     (uiClassMask & 15) << IB::kClassShift | (bSwap ? IB::kSwap : 0) | (bWide ? IB::kWide : 0) |
                     (bHigh ? IB::kHigh : 0);
    return e;
}

BinderInput BinderInput::Unpack(const NotifierA::Element& e) {
    const MUINT32 c = e.uiComponents;
    // The initialiser is positional, so its order must match the member order of BinderInput and
    // undo what Pack stored.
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

// The memset has to come first: Init on the program and the default addresses would otherwise be
// wiped. It also zeroes the counts and dirty words, which later steps add to with OR.
void ProgramStatePart::Reset() {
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

MBOOL ProgramBinder::AddFetchRecord(ProgramStatePart* part, const NotifierA::Element* el, const BinderInput& in,
                                    MUINT32 bProjection, MUINT32 bFlagB, MUINT32 bSprite, MUINT32 bFixedFunction) {
    MUINT32 sel[4];
    // A set default bit gives one and a clear bit zero, so a mask of 8 yields 0, 0, 0, 1. These
    // values remain wherever the element supplies nothing.
    for (MUINT32 c = 0; c < 4; ++c) sel[c] = Bit(in.uiDefaults, c) ? kOne : kZero;
    const MUINT32 type = el != nullptr ? EB::kType.Get(el->uiPacked) : in.uiType;
    // An input that the declaration lacks is fetched from stream 36 at offset 0 unless one of the
    // special types below redirects it.
    MUINT32 stream = el != nullptr ? EB::kStream.Get(el->uiPacked) : 36;
    MUINT32 offset = el != nullptr ? EB::kOffset.Get(el->uiPacked) : 0;
    // A type beyond the table gets no format and no components, so the defaults stay in place.
    const FetchType ft = type < kFetchTypeCount ? kFetchTypes[type] : FetchType{0, kNoFormat, kNoFormat, kTakeNone};
    MUINT32 fmt = bFixedFunction ? ft.ucFixedFormat : ft.ucFormat;
    // For this type the table's format is replaced: the sprite flag chooses format 0, and without
    // it the format is 3.
    if (type == kDeclDriver22) fmt = bSprite ? 0 : 3;
    if (el == nullptr) {
        if (type == kDeclDriver20 && in.uiUsage == 17) {
            stream = 35;
            // Usage index 6 reads offset 0, index 7 offset 1, and any other index offset 2.
            offset = in.uiIndex == 6 ? 0 : in.uiIndex == 7 ? 1 : 2;
        }
        if (type == kDeclDriver22) stream = 34;
    } else {
        const MUINT32 have = el->uiComponents & 15;
        // A wide input fetches float data as pairs of smaller words. bHigh selects words 1 and 3,
        // otherwise 0 and 2, and asking for z or w moves the fetch on by 2. For a kDeclFloat4 with
        // components 12 and bHigh clear, the selectors are 0, 2, 0, 2, and masking later leaves
        // only z and w.
        if (in.bWide && type <= kDeclFloat4) {
            fmt = 4;
            if (in.uiComponents & 12) offset += 2;
            const MUINT32 xz = in.bHigh ? 1 : 0, yw = in.bHigh ? 3 : 2;
            const MUINT32 words[4] = {xz, yw, xz, yw};
            // The float types are numbered 0 to 3, one less than their component count, so the
            // loop covers exactly the components that exist.
            for (MUINT32 c = 0; c <= type; ++c) sel[c] = words[c];
        } else if (type == kDeclColor) {
            static constexpr MUINT32 kSwapped[4] = {2, 1, 0, 3};
            // The test is on the source component: x is replaced only if the element really has
            // component 2, and otherwise keeps its default.
            for (MUINT32 c = 0; c < 4; ++c)
                if (Bit(have, kSwapped[c])) sel[c] = kSwapped[c];
        } else if (type == kDeclDriver22 && (in.uiComponents & 15) != 15) {
            // When not all four components are wanted, the element's first component supplies w.
            if (Bit(have, 0)) sel[3] = 0;
        } else {
            // Both the type and the element must supply a component before it displaces the
            // default.
            for (MUINT32 c = 0; c < 4; ++c)
                if (Bit(ft.ucComponents, c) && Bit(have, c)) sel[c] = c;
        }
    }
    // The copy is made before masking, so w receives x even if x itself is then marked unwritten.
    if (bFlagB) sel[3] = sel[0];
    for (MUINT32 c = 0; c < 4; ++c)
        if (!Bit(in.uiComponents, c) && !(c == 3 && bProjection)) sel[c] = kUnwritten;
    // The halves are exchanged after masking so that the unwritten marks move with them: 0, 1,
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
    for (MUINT32 c = 0; c < 4; ++c) {
        // Selectors above 3 read no element component, so they count for neither side.
        if (sel[c] > 3) continue;
        if (Bit(in.uiClassMask, sel[c]))
            anyInside = true;
        else
            anyOutside = true;
    }
    const MUINT32 reg = in.uiRegister & 31;
    FetchRecord recs[2];
    MUINT32 n = 0;
    // One record is enough when the element components all fall on one side of the mask. It is
    // also emitted when there are none, with class 0.
    if (!(anyInside && anyOutside)) {
        recs[n++] = {Control(sel, fmt, reg, offset, anyInside ? 1 : 0), stream & 63};
    } else {
        // With a class mask of 3 and selectors 0 to 3, the first record writes x and y with class
        // 1 and the second writes z and w with class 0, both to the same register.
        for (MUINT32 inside : {1u, 0u}) {
            MUINT32 s[4];
            for (MUINT32 c = 0; c < 4; ++c)
                s[c] = sel[c] <= 3 && Bit(in.uiClassMask, sel[c]) == (inside != 0) ? sel[c] : kUnwritten;
            recs[n++] = {Control(s, fmt, reg, offset, inside), stream & 63};
        }
    }
    // Room for all the new records is checked before the first is stored, so a refusal leaves the
    // part's records as they were.
    if (part->uiFetchCount + n > ProgramStatePart::kMaxFetch) return MFALSE;
    // The input's kind as the set-up unit interpolates it: colours 0-3 are
    // kinds 1-4, texture coordinates of units 0-3 kinds 5-8.
    const MUINT8 kind = in.uiUsage == 10 && in.uiIndex < 4  ? static_cast<MUINT8>(1 + in.uiIndex)
                        : in.uiUsage == 5 && in.uiIndex < 4 ? static_cast<MUINT8>(5 + in.uiIndex)
                                                            : 0;
    for (MUINT32 i = 0; i < n; ++i) {
        // aucFetchKind runs parallel to aFetch, so the kind is stored under the old count before
        // the next line advances it. Both halves of a split input get the same kind.
        part->aucFetchKind[part->uiFetchCount] = kind;
        part->aFetch[part->uiFetchCount++] = recs[i];
    }
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Link time

MBOOL ProgramBinder::AppendInput(const BinderInput& in) {
    // The layout has a fixed capacity; a full one is left unchanged and the caller has to give up.
    if (oLayout.uiElementCount >= NotifierA::kMaxElements) return MFALSE;
    oLayout.aElements[oLayout.uiElementCount++] = in.Pack();
    return MTRUE;
}

namespace {

const NotifierA::Element* FindElement(const NotifierA* d, MUINT32 usage, MUINT32 index) {
    // The first match wins if a usage and index occur twice. The second bound keeps a count larger
    // than the array from running past its end.
    for (MUINT32 i = 0; i < d->uiElementCount && i < NotifierA::kMaxElements; ++i) {
        const MUINT32 p = d->aElements[i].uiPacked;
        if (EB::kUsage.Get(p) == usage && EB::kUsageIndex.Get(p) == index) return &d->aElements[i];
    }
    return nullptr;
}

// No user vertex shader runs: the link object's fixed-function flag, or an
// early profile whose vertex shader handle names none.
bool NoUserVertexShader(const BinderState& s) {
    if (s.bLinkFixedFunction) return true;
    if (s.uiProfile >= 6) return false;
    // The handle is read in two ways: with the profile flag or profile 5, zero means no shader,
    // while the other early profiles also require bit 0 to be set and the shader to be live.
    if (s.bProfileFlag || s.uiProfile == 5) return s.uiVertexShaderHandle == 0;
    return (s.uiVertexShaderHandle & 1) == 0 || !s.bVertexShaderLive;
}

}  // namespace

// Builds the input layout in steps: the program's own inputs, the position, then extras for point
// size, sprites and usage 18. The finished layout is turned into fetch records, so an input
// appended after that loop would never be fetched.
MBOOL ProgramBinder::BindInputs() {
    BinderState& st = *poState;
    // The extra-fetch words are copied because later steps read the binder's copy: the sprite
    // choice below, and the depth word in UpdateVertexOutputs.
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
    // Holds up to two distinct usage indices for usage 18. Indices 2, 2, 5 are stored as 2 and 5,
    // and a third distinct one makes the binding fail.
    MUINT32 idx18[2] = {}, n18 = 0;
    const bool noUserVs = NoUserVertexShader(st);
    for (MUINT32 i = 0; i < decl->uiElementCount && i < NotifierA::kMaxElements; ++i) {
        const MUINT32 p = decl->aElements[i].uiPacked, u = EB::kUsage.Get(p), x = EB::kUsageIndex.Get(p);
        has50 |= u == 5 && x == 0;
        has01 |= u == 0 && x == 1;
        // A point size in the declaration does not count by itself: the pipeline must be
        // programmable, lack a user vertex shader, or have point size or bit 4 of the sprite bits
        // switched on.
        if (u == 4 && x == 0) pointSize |= !st.bFixedFunction || noUserVs || st.bPointSize || Bit(st.ucSpriteBits, 4);
        if (u == 18 && !(n18 >= 1 && idx18[0] == x) && !(n18 == 2 && idx18[1] == x)) {
            if (n18 == 2) return MFALSE;
            idx18[n18++] = x;
        }
    }
    const bool sprites = st.bPointSprites != 0;
    // Either field may enable this, bits 4 and 5 of the mode or bits 5 and 6 of the sprite bits,
    // but bit 4 of the sprite bits is required in both cases.
    const bool S = Bit(st.ucSpriteBits, 4) && (((st.ucSpriteMode >> 4) & 3) == 1 || ((st.ucSpriteBits >> 5) & 3) == 1);
    const bool V = (st.uiVertexBlend & 0x7E) != 0;
    // Several extras compete for register 11. add clears this flag when one takes it, and the
    // additions that test the flag then stand back, so the order of the lines below sets the
    // priority.
    bool reg11Free = true;
    const auto add = [&](MUINT32 reg, MUINT32 type, MUINT32 usage, MUINT32 index, MUINT32 comps, MUINT32 defaults) {
        if (reg == 11) reg11Free = false;
        return AppendInput(BinderInput{reg, type, usage, index, comps, defaults, 0, 0, 0, 0});
    };
    bool ok = true;
    // The short-circuit on ok stops further additions after the first one that does not fit.
    if (pixel && pointSize) ok = ok && add(14, 0, 4, 0, 1, 1);
    if (pixel && pointSize && sprites && (S || V) && !(S && V && has01)) ok = ok && add(11, 0, 4, 0, 1, 1);
    if (pixel && sprites) {
        // Without sprite coordinates only w is requested, component mask 8, which AddFetchRecord
        // treats as a special case for this type.
        ok = ok && add(12, 22, 16, 0, st.bSpriteCoordinates ? 15 : 8, 0);
        ok = ok && add(13, 3, 0, 0, 15, 0);
    }
    if (pixel && sprites && has01 && V) ok = ok && add(11, 3, 0, 1, 15, 0);
    if (has50 && reg11Free && uiIndex == 0 && st.bSpriteWord) ok = ok && add(11, 3, 5, 0, 15, 0);
    // Only the first usage 18 index found is bound, even if the declaration holds two.
    if (pixel && n18 != 0) ok = ok && add(11, 3, 18, idx18[0], 15, 0);
    if (pixel && st.bSpriteCoordinates && reg11Free) ok = ok && add(11, 3, 0, 0, 15, 0);
    if (!ok) return MFALSE;

    // The fetch records.
    poPart->uiFetchCount = 0;
    const bool indexTable = st.bFixedFunction && st.bIndexTable;
    // A table that is switched on but absent is refused here, before the loop indexes it.
    if (indexTable && st.puiIndexTable == nullptr) return MFALSE;
    for (MUINT32 i = 0; i < oLayout.uiElementCount; ++i) {
        const BinderInput in = BinderInput::Unpack(oLayout.aElements[i]);
        MUINT32 u = in.uiUsage, x = in.uiIndex, proj = 0, flagB = 0, sprite = 0;
        // Pixel programs below version 3.0 may have their texture coordinate index remapped before
        // the declaration is searched.
        if (pixel && uiVersion < 0x300 && u == 5) {
            if (st.bLinkFixedFunction || (noUserVs && !(sprites && st.bLinkStageFlags))) {
                // Three bits per coordinate give the replacement. With fields 0x11, index 1 reads
                // (0x11 >> 3) & 7 = 2, so the input takes coordinate set 2.
                const MUINT32 replaced = static_cast<MUINT32>((st.ullCoordinateFields >> (3 * (x & 15))) & 7);
                const MUINT32 y = st.bReplacedProjection ? replaced : x;
                x = replaced;
                // bReplacedProjection decides whether the projection bit is looked up under the
                // new index or the old one. Projection applies up to version 1.3.
                if (uiVersion <= 0x103 && Bit(st.uiStageProjection, y & 31)) proj = 1;
            }
        } else if (pixel && uiVersion < 0x300 && u == 11) {
            // If the declaration has usage 11, flagB makes w a copy of x. Otherwise the input
            // falls back to usage 10, index 1.
            if (FindElement(decl, 11, x) != nullptr)
                flagB = 1;
            else {
                u = 10;
                x = 1;
            }
        }
        if (u == 16) sprite = (auiExtraFetch[0] || auiExtraFetch[1] || bExtraFetch) ? 1 : st.bSpriteCoordinates ? 1 : 0;
        if (u == 15 && pixel && indexTable) {
            // An index outside the table, or an entry of 0xFFFFFFFF, fails the whole binding.
            if (x >= st.uiIndexCount || st.puiIndexTable[x] == 0xFFFFFFFFu) return MFALSE;
            x = st.puiIndexTable[x];
        }
        // FindElement may return null here, and AddFetchRecord then builds the record from
        // defaults. The search uses the remapped usage and index, while in still names the
        // original register and components.
        if (!AddFetchRecord(poPart, FindElement(decl, u, x), in, proj, flagB, sprite, st.bFixedFunction)) return MFALSE;
    }
    // This adds a second record for register 12, w only, after the layout's own records.
    if (auiExtraFetch[0] != 0 &&
        !AddFetchRecord(poPart, nullptr, BinderInput{12, 22, 16, 0, 8, 0, 0, 0, 0, 0}, 0, 0, 1, st.bFixedFunction))
        return MFALSE;
    return MTRUE;
}

// Sampler slots follow the paired inputs one to one, but units are packed: an input with m_ucFlag
// set has a sampler and no unit. The counts therefore advance separately.
MBOOL ProgramBinder::BindSamplers() {
    const HwProgram& p = *poProgram;
    uiSamplerCount = uiUnitCount = 0;
    for (MUINT32 j = 0; j < p.m_ucPairedCount && j < ProgramStatePart::kSamplers; ++j) {
        const HwPairedInput& r = p.m_aPaired[j];
        UnitSlot* unit = nullptr;
        if (!r.m_ucFlag) {
            if (uiUnitCount >= ProgramStatePart::kUnits) return MFALSE;
            unit = &poPart->aUnits[uiUnitCount];
            // The unit remembers the paired input's index j, not its own packed position. The
            // count rises only after a successful setup.
            if (!aUnits[uiUnitCount].InitFromPairedInput(j, r, *poSet, unit)) return MFALSE;
            ++uiUnitCount;
        }
        if (!aSamplers[j].Init(this, j, poState, &poPart->aSamplers[j], &r, unit)) return MFALSE;
        ++uiSamplerCount;
    }
    // Declarations are consumed in twos, and an odd last one gets a null partner. Three
    // declarations after two paired inputs give units with indices 2 and 3, the latter with one
    // declaration.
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

// pbSeen and puiToggle carry information from one program to the next, so programs must be visited
// in set order. A set of three, the first with declared outputs and the others with output pairs,
// gets modes 1, 3, 3 and toggles 0, 0, 1.
void ProgramBinder::SetPassFlags(MUINT32* pbSeen, MUINT32* puiToggle) {
    const HwProgram& p = *poProgram;
    poPart->uiPassMode = 0;
    uiPassToggle = 0;
    MUINT32 mode = 0;
    // A lone program keeps mode 0 and leaves the shared values alone.
    if (uiCount > 1) {
        // With bPassWord a pixel program's mode depends only on whether it has output pairs.
        if (poState->bPassWord && !bVertex) {
            mode = p.m_ucOutputPairCount == 0 ? 1 : 0;
        } else if (!*pbSeen) {
            // Until a program with declared outputs is met, earlier programs stay in mode 0.
            if (p.m_ucOutputDeclCount != 0) {
                mode = 1;
                *pbSeen = 1;
            }
        } else if (p.m_ucOutputPairCount != 0) {
            mode = 3;
            // The present toggle is used before it is flipped, so the first program in mode 3 gets
            // 0.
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
    // Finish has to succeed before the word count and pointer are read. The counter test follows
    // it in the same condition, so a missing counter fails the step too.
    if (!poProgram->Finish() || poState->puiVersionCounter == nullptr) return MFALSE;
    poPart->uiVersion = ++*poState->puiVersionCounter;
    poPart->uiInstructionCount = poProgram->m_uiWordCount;
    // The part points at the program's words instead of copying them, so the program has to
    // outlive the part's use.
    poPart->pvInstructions = poProgram->m_pWords;
    poPart->oProgram.uiProgramLength = poProgram->m_uiWordCount;
    poPart->oProgram.pProgramWords = reinterpret_cast<const MUINT32*>(poProgram->m_pWords);
    return MTRUE;
}

// Packs the program's register use into one word and sets starting values for the channels. It
// reads the sampler count and state bits, so BindSamplers must have run.
void ProgramBinder::SetRegisterState() {
    const HwProgram& p = *poProgram;
    MUINT32 w = p.m_usPairMask;
    for (MUINT32 k = 0; k < 4; ++k)
        if ((p.m_ullInputMask >> (4 * k)) & 15) w |= 1u << (16 + k);
    for (MUINT32 k = 0; k < 4; ++k)
        if ((p.m_ullUnitMask >> (2 * k)) & 3) w |= 1u << (20 + k);
    // The fifth and sixth units use bits 25 and 24, in the opposite direction to the first four.
    if ((p.m_ullUnitMask >> 8) & 3) w |= 1u << 25;
    if ((p.m_ullUnitMask >> 10) & 3) w |= 1u << 24;
    if (p.m_ucFlags & 2) w |= 1u << 26;
    if (uiVersion <= 0x200) w |= 1u << 27;
    poPart->uiRegisterWord = w;
    // 7 stands for no channel source, and the output steps replace it for the groups they bind.
    for (MUINT32& c : poPart->auiChannel) c = 7;
    const MUINT32 sub = poState->ucSpriteMode & 15;
    // What remains are sub-modes 5 to 10, 12, 13 and 15, and only for pixel programs.
    const bool special = !bVertex && ((poState->ucSpriteMode >> 4) & 3) == 1 && sub != 0 && sub != 1 && sub != 2 &&
                         sub != 3 && sub != 4 && sub != 11 && sub != 14;
    if (special) {
        poPart->uiTextureEnable = 0xF;
        if (poState->ucSpriteBits & 1) {
            poPart->uiSamplerBits = 0;
        } else {
            // A sampler is flagged here when its state bit is clear. The OR relies on
            // uiSamplerBits having been zeroed by Reset.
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

// The order of the steps matters: samplers come before the register word that reads them, and
// constants before the constant-buffer word that uses their limits. The arguments are checked
// before any member is written.
MBOOL ProgramBinder::Init(BinderState* s, ProgramStatePart* part, HwProgramSet* set, MUINT32 index, MUINT32 count,
                          MUINT32* pbSeen, MUINT32* puiToggle) {
    if (s == nullptr || part == nullptr || set == nullptr || index >= count || count == 0 || index >= set->m_usCount)
        return MFALSE;
    HwProgram* p = &set->m_pPrograms[index];
    // These limits let the later loops index samplers and declarations without further tests on
    // the program's counts.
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
    // The state's areas are copied so that the binder's own arrays can be put beside them. The
    // pointers lead into this object, whose values Update rewrites at draw time, so the binder
    // must stay where it is.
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
    // With a vector limit of 32 and a special limit of 5, the fields are 32, 80 and (5 + 1) / 2 =
    // 3, which makes 0x03502000.
    if (s->bConstantBuffer)
        part->uiConstantBuffer =
            (info.uiVectorLimit & 0x7F) << 8 | 80u << 16 | (((info.uiSpecialLimit + 1) / 2) & 0x7F) << 24;
    part->aoProgramAddress[1] = part->aoProgramAddress[2] = kDefaultSurfaceAddress;
    part->auiDirty[0] |= 4;
    part->auiDirty[2] |= part->auiDirty[1];
    // Sets the refresh flag, so the first Update writes every block whatever the state's change
    // bits say.
    uiFlags |= 1;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Units

MBOOL UnitBinder::InitFromPairedInput(MUINT32 index, const HwPairedInput& r, const HwProgramSet& set, UnitSlot* s) {
    // An input with the flag set, or without components, has no unit, and BindSamplers does not
    // ask for one in the first case.
    if (r.m_ucFlag || r.m_ucEffectiveCount == 0 || s == nullptr) return MFALSE;
    poSlot = s;
    s->uiIndex = index;
    // Index 0 gives source 4 and index 4 wraps round to 0.
    s->uiCoordinateSource = (index + 4) % 8;
    // The four bytes are not in slot order. First slot 4 and second slot 6 are stored as 5, 6, 7,
    // 4.
    s->aucLink[0] = static_cast<MUINT8>(r.m_usFirstLinkSlot + 1);
    s->aucLink[1] = static_cast<MUINT8>(r.m_usSecondLinkSlot);
    s->aucLink[2] = static_cast<MUINT8>(r.m_usSecondLinkSlot + 1);
    s->aucLink[3] = static_cast<MUINT8>(r.m_usFirstLinkSlot);
    // Bit 0 of the reserved field moves up to bit 7, above a seven-bit slot count: 1 and 12 give
    // 0x8C.
    s->uiLinkSlotByte = (set.m_ucReservedBit & 1u) << 7 | (set.m_usLinkSlotCount & 0x7Fu);
    // The count is stored less one, so four components become 3. Zero was refused above, which
    // keeps the subtraction from wrapping.
    s->uiCoordinateCount = (r.m_ucEffectiveCount - 1u) & 3;
    s->uiFieldBits = 0xFFFFFFFFu;
    uiDirty = 0xFFFFFFFFu;
    return MTRUE;
}

// Like the paired form, but fed by one or two declarations. A second declaration fills the middle
// two link bytes and raises the coordinate count from 1 to 3.
MBOOL UnitBinder::InitFromDeclarations(MUINT32 index, const HwLinkDecl& a, const HwLinkDecl* b, const HwProgramSet& set,
                                       UnitSlot* s) {
    if (s == nullptr) return MFALSE;
    poSlot = s;
    s->uiIndex = index;
    s->uiCoordinateSource = 3;
    s->aucLink[0] = static_cast<MUINT8>(a.m_usKind + 1);
    s->aucLink[3] = static_cast<MUINT8>(a.m_usKind);
    // One producer is enough: the link byte is zeroed only if neither declaration has one.
    const bool noProducer = a.m_ucNoProducer && (b == nullptr || b->m_ucNoProducer);
    s->uiLinkSlotByte = noProducer ? 0 : (set.m_ucReservedBit & 1u) << 7 | (set.m_usLinkSlotCount & 0x7Fu);
    if (b != nullptr) {
        s->aucLink[1] = static_cast<MUINT8>(b->m_usKind);
        s->aucLink[2] = static_cast<MUINT8>(b->m_usKind + 1);
        s->uiCoordinateCount = 3;
    } else {
        s->aucLink[1] = s->aucLink[2] = 0;
        s->uiCoordinateCount = 1;
    }
    s->uiFieldBits = 0xFFFFFFFFu;
    uiDirty = 0xFFFFFFFFu;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Samplers

MBOOL SamplerBinder::Init(ProgramBinder* b, MUINT32 index, BinderState* s, SamplerSlot* slot, const HwPairedInput* r,
                          UnitSlot* unit) {
    if (b == nullptr || s == nullptr || slot == nullptr || r == nullptr) return MFALSE;
    const MUINT32 n = r->m_ucSlot & 31;
    if (b->bVertex) {
        // A vertex sampler number must pass a fixed limit as well as the state's own count.
        if (n > 17 || s->paVertexSamplers == nullptr || n >= s->uiVertexSamplerCount) return MFALSE;
        poRecord = &s->paVertexSamplers[n];
    } else {
        if (s->paSamplers == nullptr || n >= s->uiSamplerCount) return MFALSE;
        poRecord = &s->paSamplers[n];
    }
    // Stage data is attached only for pixel programs below version 1.4. A null poStage is normal
    // and makes Update skip the stage matrix.
    poStage = !b->bVertex && b->uiVersion < 0x104 && s->paStages != nullptr && n < s->uiStageCount ? &s->paStages[n]
                                                                                                   : nullptr;
    poBinder = b;
    uiIndex = index;
    poState = s;
    poSlot = slot;
    poPaired = r;
    poUnit = unit;
    // An input with the flag set takes no coordinate source. The others use the same (index + 4) %
    // 8 rule as the unit, which keeps the two in step.
    if (r->m_ucFlag) {
        slot->uiCoordinateSource = 0;
        slot->uiCoordinateMode = 0;
    } else {
        slot->uiCoordinateMode = 1;
        slot->uiCoordinateSource = (index + 4) % 8;
    }
    BinderResource* res = poRecord->poResource;
    MUINT32 nib;
    // m_ucFlagB counts only with a resource present; without one the choice falls to the other
    // flags, tested in the order C, E, D.
    if (res != nullptr && r->m_ucFlagB)
        nib = res->GetKind() == 1 ? 1 : 5;
    else
        nib = r->m_ucFlagC ? 13 : r->m_ucFlagE ? 9 : r->m_ucFlagD ? 8 : 1;
    // The resource kind then shifts the code. An input with flag E starts at 9 and becomes 10 for
    // a resource of kind 2 or 11 for kind 1, while a starting code of 8 changes only for kind 1,
    // to 12.
    if ((r->m_ucFlag || r->m_ucEffectiveCount >= 3) && res != nullptr) {
        const MUINT32 kind = res->GetKind();
        if (nib == 8) {
            if (kind == 1) nib = 12;
        } else {
            nib += kind == 2 ? 1 : kind == 1 ? 2 : 0;
        }
    }
    slot->uiTextureKind = nib & 15;
    slot->uiStateBit = (poRecord->uiFlags2 >> 1) & 1;
    slot->uiControlBits = r->m_aucField[3] & 15;
    slot->auiDirty[0] = slot->auiDirty[1] = 0xFFFFFFFFu;
    // Bit 16 is in the mask of every block in Update that tests a mask, so the first update goes
    // through them in full.
    auiAccumulated[1] |= 1u << 16;  // full refresh
    return MTRUE;
}

// Gathers the sampler record, the state's overrides and the paired input into one FilterInput,
// then copies the chosen codes into the slot.
void SamplerBinder::SelectFilters() {
    const BinderSamplerRecord& r = *poRecord;
    FilterInput in{};
    in.bFilterExtension = poState->bFilterExtension;
    in.bSamplerMode = poState->bSamplerMode;
    memcpy(in.aucOverride, poState->aucFilterOverride, 3);
    in.uiMagnification = r.uiMagnification;
    in.uiMinification = r.uiMinification;
    in.uiMinificationLow = r.uiMinificationLow;
    in.uiMip = r.uiMip;
    in.uiFlags2 = r.uiFlags2;
    // The record's level field is compared with the paired input's first field; ComputeLod
    // receives the same comparison in Update.
    in.bLevelFieldMatches = r.uiLevelField == poPaired->m_aucField[0];
    in.uiMaxAnisotropy = r.uiFlags1 & 31;
    in.bFlagE = poPaired->m_ucFlagE;
    in.bThreeDimensional = poResource != nullptr && poResource->GetDimension() == 3;
    const FilterChoice c = SelectFilterCodes(in);
    memcpy(auiField, c.auiField, sizeof auiField);
    memcpy(poSlot->auiFilterCode, c.auiCode, sizeof c.auiCode);
    poSlot->uiKernelShape = 0;
    // A value of 6 in the first two fields sets bit 0 or bit 1. Fields 6 and 7 give shape 1, and
    // two sevens give 0.
    if (c.auiField[0] >= 6 || c.auiField[1] >= 6)
        poSlot->uiKernelShape = (c.auiField[0] == 6 ? 1u : 0u) | (c.auiField[1] == 6 ? 2u : 0u);
    poSlot->bKernelAddress = c.bNeedsKernel && poState->bKernel ? 1 : 0;
}

// Runs the blocks whose bits are set and records in ran which ones did work. Later blocks use
// results of earlier ones, such as the surface format, the attributes and the border test, so
// their order must be kept.
MBOOL SamplerBinder::Update() {
    BinderState& st = *poState;
    BinderSamplerRecord& r = *poRecord;
    SamplerSlot& s = *poSlot;
    // The bits are added to those left from before. A failed update does not clear them, so its
    // work is tried again next time.
    auiAccumulated[0] |= st.auiChange[0] | r.auiDirty[0];
    auiAccumulated[1] |= st.auiChange[1] | r.auiDirty[1];
    // a1 is a snapshot, while word 0 is read live further down because the surface block can raise
    // bit 10 in it.
    const MUINT32 a1 = auiAccumulated[1];
    const bool ff = st.bFixedFunction != 0;
    MUINT32 ran = 0;
    if (a1 & 0x10008u) {
        SelectFilters();
        ran |= 1;
    }
    if (a1 & 0x10001u) {
        BinderResource* res = r.poResource != nullptr ? r.poResource : st.poDefaultResource;
        if (res == nullptr) return MFALSE;
        // Outside the fixed-function path a resource of kind 1 gives way to its resolved form, and
        // after that any parent view takes precedence.
        if (res->GetKind() == 1 && !ff && res->GetResolved() != nullptr) res = res->GetResolved();
        if (res->GetParentView() != nullptr) res = res->GetParentView();
        if (res->HasSurface() != 1) return MFALSE;
        uiFormat = res->GetFormatCode();
        MUINT32 attr = 0, levels = 0;
        if (!res->GetSurfaceAddress(&s.oAddress, &attr, &levels)) return MFALSE;
        s.uiLevels = levels & 0x3FF;
        // The attribute fields are rewritten only on a full refresh or when the surface reports
        // something new.
        if ((a1 & (1u << 16)) || attr != uiRememberedAttributes) {
            uiRememberedAttributes = attr;
            s.uiAttributes = attr;
            s.uiAttributeField = attr & 3;
            const MUINT32 k = s.uiTextureKind;
            // For these texture kinds an attribute field of 1 or 2 is stored as 0; uiAttributes
            // still keeps the full value for the addressing block.
            if ((s.uiAttributeField == 1 || s.uiAttributeField == 2) &&
                (k == 1 || k == 5 || k == 8 || k == 9 || k == 13))
                s.uiAttributeField = 0;
        }
        uiAttributes = attr;
        const MUINT32 alias = res->GetAlias();
        // The old alias is tested too, so the update on which an alias disappears still raises the
        // bits.
        if (uiAlias != 0 || alias != 0) {
            st.uiDirty |= 4;
            auiAccumulated[0] |= 1u << 10;
            uiAlias = alias;
        }
        poResource = res;
        ran |= 2;
    }
    if (Bit(a1, 16) || Bit(auiAccumulated[0], 10) || Bit(a1, 0) || Bit(a1, 6)) {
        s.uiConversion = 0;
        s.auiConversionMask[0] = s.auiConversionMask[1] = 0;
        // Conversion is possible only in the fixed-function path or up to profile 3, and only if
        // one of the two state words is set. Otherwise the zeros written above stand.
        if (!(st.uiProfile > 3 && !ff) && (st.auiConversionBits[0] || st.auiConversionBits[1])) {
            s.uiConversion = st.auiConversionBits[1] ? 3 : 2;
            if (r.bPacked) {
                // A packed record gets all ones or all zeros in both masks, as the packing
                // callback answers; without a callback the result is zero.
                const MUINT32 m =
                    st.pfnPacking != nullptr && st.pfnPacking(uiFormat, r.uiPackingWord) ? 0xFFFFFFFFu : 0;
                s.auiConversionMask[0] = s.auiConversionMask[1] = m;
            } else {
                s.auiConversionMask[0] = 0xFFFFFFFFu;
                s.auiConversionMask[1] = 0;
            }
        }
        ran |= 4;
    }
    if (a1 & (3u << 16)) {
        MUINT32 fc = 0;
        if (uiFormat == 11 || uiFormat == 27 || uiFormat == 28 || uiFormat == 45 || uiFormat == 46 || uiFormat == 57)
            fc = 1;
        else if (uiFormat >= 12 && uiFormat <= 56) {
            // The two kinds form one four-bit mask: kinds 1 and 2 give 1 | 2 << 2 = 9. The flag is
            // raised if that mask asks for a channel that the format lacks.
            const MUINT32 kinds = (poPaired->m_ucFirstKind & 3u) | (poPaired->m_ucSecondKind & 3u) << 2;
            fc = (kinds & ~FormatChannelMask(uiFormat) & 15) != 0 ? 1 : 0;
        }
        // The comparison comes before the store, so ran reports the block only when the flag
        // really changed.
        if (fc != bFormatChannel) ran |= 8;
        bFormatChannel = s.bFormatChannel = fc;
    }
    if (a1 & 0x10010u) {
        LodInput in{r.iBaseLevel,
                    r.iLevelLimit,
                    r.afLevelOffset[0],
                    r.afLevelOffset[1],
                    r.fBias,
                    r.uiFlags2,
                    r.uiLevelField == poPaired->m_aucField[0],
                    r.uiLevelCount,
                    st.bFixedFunction};
        s.oLod = ComputeLod(in);
        ran |= 16;
    }
    if (a1 & 0x90002u) {
        MUINT32 border = 0;
        if ((uiAttributes & 3) == 1 && !ff) {
            // A surface with attribute code 1 ignores the record's address modes outside the
            // fixed-function path: all three codes become 7 or 1, depending on attribute bit 2.
            const MUINT32 m = (uiAttributes & 4) ? 7 : 1;
            s.auiAddressCode[0] = s.auiAddressCode[1] = s.auiAddressCode[2] = m;
        } else {
            // Format 51 with minification 7 forces code 7 on all three axes, and the border test
            // then runs on that code.
            const bool all7 = uiFormat == 51 && r.uiMinification == 7;
            for (MUINT32 i = 0; i < 3; ++i) {
                s.auiAddressCode[i] = all7 ? 7 : AddressModeCode(r.auiAddress[i]);
                border |= AddressUsesBorder(s.auiAddressCode[i]) ? 1 : 0;
            }
        }
        if (border != bBorderTest) ran |= 32;
        bBorderTest = s.bBorderTest = border;
    }
    if (a1 & 0x830004u) {
        MUINT32 ext = 0;
        // bBorderTest was brought up to date by the block above. Without a border mode the colour
        // is cleared, so no old colour stays in the slot.
        if (bBorderTest) {
            const BorderContext ctx{st.bFixedFunction, r.bCompare && r.bCompareEnable};
            const MUINT32 fmt = poResource != nullptr ? poResource->GetRegisterFormat() : 0;
            const BorderColour b = r.bFloatBorder ? ConvertBorderColourFloat(ctx, r.afBorder, fmt)
                                                  : ConvertBorderColour(ctx, r.aucBorder, fmt);
            // {alpha, blue, red, green} into red, green, blue, alpha.
            static constexpr MUINT32 kOrder[4] = {2, 3, 1, 0};
            for (MUINT32 i = 0; i < 4; ++i) {
                const MUINT32 v = b.auiChannel[kOrder[i]];
                // Half of each 32-bit channel is kept: 0xABCD1234 gives 0xABCD when bHighHalf is
                // set and 0x1234 otherwise.
                s.auiBorder[i] = b.bHighHalf ? v >> 16 : v & 0xFFFF;
            }
            ext = b.bExtended;
        } else {
            memset(s.auiBorder, 0, sizeof s.auiBorder);
        }
        if (ext != bExtended) ran |= 64;
        bExtended = ext;
        // Combines the format flag and the extended flag, so it must come after both have been
        // settled.
        s.bBorderMode = bFormatChannel || bExtended ? 1 : 0;
    }
    if (a1 & 0x10020u) {
        MUINT32& k = s.uiTextureKind;
        if (r.bCompare && r.bCompareEnable) {
            s.uiCompareCode = ComparisonCode(r.uiComparison);
            s.bCompare = 1;
            // Turning comparison on moves the kind to the next code, 9 to 10 for example, and
            // turning it off moves it back. Codes already moved are not in the list, so repeated
            // updates do not count up.
            if (k == 1 || k == 5 || k == 9 || k == 13) ++k;
        } else {
            s.uiCompareCode = s.bCompare = 0;
            // A resource of kind 2 keeps its raised code, because Init had raised it for the
            // resource and not for comparison.
            if ((k == 2 || k == 6 || k == 10 || k == 14) && !(poResource != nullptr && poResource->GetKind() == 2)) --k;
        }
        ran |= 128;
    }
    if (poStage != nullptr && !ff && (Bit(a1, 16) || (poStage->ucChange & 2))) {
        // The stage's matrix, elements 0, 2, 1, 3, in 8 fraction bits.
        static constexpr MUINT32 kOrder[4] = {0, 2, 1, 3};
        for (MUINT32 i = 0; i < 4; ++i) {
            const double v = static_cast<double>(poStage->afFirst[kOrder[i]]) * 256.0 + 0.5;
            // Values outside the 32-bit range are pinned to its ends and a NaN becomes 0, since
            // converting them directly would be undefined. In range, 1.5 gives 384.5 and is stored
            // as 384.
            s.aiStageMatrix[i] = !(v > -2147483648.0) ? (v != v ? 0 : -0x7FFFFFFF - 1)
                                 : v >= 2147483647.0  ? 0x7FFFFFFF
                                                      : static_cast<MINT32>(v);
        }
        ran |= 256;
    }
    // The anisotropy code is refreshed on every call and does not enter ran.
    s.uiAnisotropy = AnisotropyCode(r.uiFlags1 & 31);
    s.auiDirty[0] |= ran;
    // Any block that ran raises bit 4 in the part's first dirty word.
    poBinder->poPart->auiDirty[0] |= ran != 0 ? 1u << 4 : 0;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Draw time

MBOOL ProgramBinder::Update() {
    // Updates outputs, samplers and units, then the binder's own constants. The flags are cleared
    // at the very end, so an early MFALSE leaves the refresh pending.
    BinderState& st = *poState;
    const bool R = (uiFlags & 1) != 0;
    if (bVertex) {
        if (st.poLinkOutput != nullptr && (R || (st.uiDirty & 0x60)) && !UpdateVertexOutputs()) return MFALSE;
    } else if (st.poOutputGroup != nullptr) {
        const BinderOutputGroup& g = *st.poOutputGroup;
        // The pixel outputs are skipped when there is no refresh and none of these change bits is
        // set.
        const bool quiet = !R && !(st.uiDirty & 0x20) && !(g.ucChange1 & 0xC3) && !(g.ucChange2 & 0x0F);
        if (!quiet && !UpdatePixelOutputs()) return MFALSE;
    }
    for (MUINT32 j = 0; j < uiSamplerCount; ++j)
        if (!aSamplers[j].Update()) return MFALSE;
    for (MUINT32 j = 0; j < uiUnitCount; ++j)
        if (!aUnits[j].Update(poState)) return MFALSE;
    bool version = R;
    if (!bVertex) {
        if (R || Bit(st.uiDirty, 4)) {
            // The colour is packed with alpha in the top byte and red below it. 0xFF804020 gives
            // about 0.502, 0.251, 0.125 and 1.0.
            afTextureFactor[0] = static_cast<float>((st.uiColour >> 16) & 0xFF) / 255.0f;
            afTextureFactor[1] = static_cast<float>((st.uiColour >> 8) & 0xFF) / 255.0f;
            afTextureFactor[2] = static_cast<float>(st.uiColour & 0xFF) / 255.0f;
            afTextureFactor[3] = static_cast<float>(st.uiColour >> 24) / 255.0f;
            version = true;
        }
        if (uiSamplerCount != 0 && aSamplers[0].poRecord != nullptr &&
            (R || (aSamplers[0].poRecord->auiDirty[0] & 1)) && aSamplers[0].poRecord->poResource != nullptr) {
            // A mirrored resource on the first sampler turns the sign to -1.
            afSignPair[0] = aSamplers[0].poRecord->poResource->GetMirror() ? -1.0f : 1.0f;
            version = true;
        }
        if (R || st.bMultisampleChanged) {
            MUINT32 c[2];
            for (MUINT32 i = 0; i < 2; ++i) {
                const MUINT32 n = st.auiSampleCount[i];
                // Counts are held between 1 and 8: 0 becomes 1 and 16 becomes 8. This also keeps
                // the product below from being zero.
                c[i] = n >= 8 ? 8 : n <= 1 ? 1 : n;
            }
            // Counts of 4 and 2 give 128 / 8 = 16, and the part stores them less one as 3 and 1.
            afSamplePair[1] = 128.0f / static_cast<float>(c[0] * c[1]);
            poPart->auiSampleCount[0] = (c[0] - 1) & 7;
            poPart->auiSampleCount[1] = (c[1] - 1) & 7;
            poPart->auiDirty[0] |= 1 | 4;
        }
    }
    // A new version number goes out when the texture factor or sign was rewritten, or on a
    // refresh. For a vertex program only the refresh leads here.
    if (version && st.puiVersionCounter != nullptr) {
        poPart->uiVersion = ++*st.puiVersionCounter;
        poPart->auiDirty[0] |= 4;
    }
    // The samplers' gathered bits are dropped only now, after every sampler and unit has
    // succeeded.
    for (MUINT32 j = 0; j < uiSamplerCount; ++j) aSamplers[j].auiAccumulated[0] = aSamplers[j].auiAccumulated[1] = 0;
    // Clears bit 0, the refresh, together with bit 3, which marks a changed target kind.
    uiFlags &= ~9u;
    return MTRUE;
}

// Releases any earlier binding first, so the stage can be initialised again. The set and the parts
// are borrowed, and parts must have room for one entry per program in the set.
MBOOL StageBinder::Init(BinderState* s, HwProgramSet* set, ProgramStatePart* parts) {
    Release();
    if (s == nullptr || set == nullptr || parts == nullptr) return MFALSE;
    poState = s;
    poSet = set;
    paParts = parts;
    uiCount = set->m_usCount;
    // A set without programs is a valid binding: nothing is allocated, and Update later returns at
    // once because paBinders is null.
    if (uiCount == 0) {
        uiDirty = 1;
        return MTRUE;
    }
    void* mem = g_poAllocator != nullptr ? g_poAllocator->Alloc(static_cast<MUINT32>(sizeof(ProgramBinder) * uiCount))
                                         : nullptr;
    if (mem == nullptr) {
        Release();
        return MFALSE;
    }
    paBinders = static_cast<ProgramBinder*>(mem);
    // All binders are constructed before the first Init, because Release destroys uiCount of them
    // no matter which one failed.
    for (MUINT32 i = 0; i < uiCount; ++i) ::new (&paBinders[i]) ProgramBinder();
    // These two start at zero for each set and are passed through all its programs in turn.
    MUINT32 seen = 0, toggle = 0;
    for (MUINT32 i = 0; i < uiCount; ++i) {
        // The part is reset before its binder runs, since Init adds bits to words that it expects
        // to be zero.
        parts[i].Reset();
        if (!paBinders[i].Init(s, &parts[i], set, i, uiCount, &seen, &toggle)) {
            Release();
            return MFALSE;
        }
    }
    uiDirty = 1;
    return MTRUE;
}

MBOOL StageBinder::Update(MUINT32 uiWatched) {
    // With neither a pending bind nor a watched change there is nothing to do; a stage without
    // binders also counts as success.
    if ((!(uiDirty & 1) && uiWatched == 0) || paBinders == nullptr) return MTRUE;
    for (MUINT32 i = 0; i < uiCount; ++i)
        if (!paBinders[i].Update()) return MFALSE;
    // The bit goes only when every binder has succeeded, so a failed update is repeated on the
    // next call.
    uiDirty &= ~1u;
    return MTRUE;
}

// The binders go and the stage forgets its set: a stage whose binding
// failed refreshes nothing.
void StageBinder::Release() {
    // Destroys the binders in reverse order, then frees the block. It may be called repeatedly or
    // on a stage whose allocation failed, because the pointer is tested and then cleared.
    if (paBinders != nullptr) {
        for (MUINT32 i = uiCount; i-- > 0;) paBinders[i].~ProgramBinder();
        g_poAllocator->Free(paBinders);
        paBinders = nullptr;
    }
    uiCount = 0;
    uiDirty = 0;
    poSet = nullptr;
    paParts = nullptr;
}

// ---------------------------------------------------------------------------
// Outputs

void ProgramBinder::SetDepthOutputState() {
    OutputPart& o = poPart->oOutput;
    // For programs with declared outputs, both enable words are filled already at link time.
    if (poProgram->m_ucOutputDeclCount != 0) o.auiEnable[0] = o.auiEnable[1] = 0xFFFFFFFFu;
    for (MUINT32 f : {4u, 5u, 8u, 9u, 10u}) o.auiFieldBits[2] |= 1u << f;
}

namespace {
// Besides the flag bits, the write code and mode are zeroed together, so the slot shows no write
// even if AdjustOutputMode is not called afterwards.
void ClearOutputBlend(OutputPart::DepthSlot* d) {
    d->ucFlagByte &= static_cast<MUINT8>(~0x23u);
    d->uiWrite = d->uiOutputMode = 0;
}
}  // namespace

// The result is a code from 0 to 3. Kinds 0 and 3 follow the depth format rules, the others follow
// the pass mode, and the bPassWord case has the last word.
void ProgramBinder::AdjustOutputMode(OutputPart::DepthSlot* d, MUINT32 p, MUINT32 q) {
    const BinderOutputGroup& g = *poState->poOutputGroup;
    const MUINT8 f = d->ucFlagByte;
    const bool q03 = q == 0 || q == 3;
    MUINT32 O;
    if (q03 && (f & 0x21)) {
        const MUINT32 fmt = g.uiDepthFormat;
        if (g.uiDepthSampleClass < 2 && (fmt == 124 || fmt == 125) && !(f & 0x20) && ((f >> 2) & 7) == 7 &&
            d->uiWrite < 2)
            O = 2;
        else if (!(g.ucDepthFlags & 2) && (f & 1))
            O = 1;
        else if ((f & 0x20) && ((g.uiDepthCount < 255 && fmt == 125) || (g.uiDepthCount != 1 && fmt == 93)))
            O = 1;
        else if (!(poProgram->m_ucFlags & 0x10) && d->uiWrite == 3 && (f & 1))
            O = 3;
        else
            O = 1;
    } else if (q03) {
        O = 0;
    } else {
        O = p == 0 || p == 3 ? 1 : 0;
    }
    // Tested after both branches, so it also replaces the 0 or 1 that the pass mode gave.
    if (poState->bPassWord && !bVertex && p == 1) O = 0;
    d->uiOutputMode = O;
}

void ProgramBinder::ResolveOutputFormat(OutputPart::DepthSlot* d, MUINT32* puiOut, MUINT32 bFlag) {
    const BinderOutputGroup& g = *poState->poOutputGroup;
    const MUINT32 p = poPart->uiPassMode, q = (g.ucKind >> 4) & 7;
    const bool K = (g.ucKind & 8) != 0;
    d->auiWords[0] = g.auiDepthWords[0];
    d->auiWords[1] = g.auiDepthWords[1];
    // The flag byte is the low byte of the first depth word: 0x1234561D gives 0x1D.
    d->ucFlagByte = static_cast<MUINT8>(g.auiDepthWords[0]);
    *puiOut = (*puiOut & ~0x70u) | q << 4;
    if (g.uiFlags & 0x10) {
        if (p < 3) {
            ClearOutputBlend(d);
            return;
        }
        d->uiWrite = 0;
        // The write code is zeroed first because the mode rules read it; here they see a code
        // below 2.
        AdjustOutputMode(d, p, q);
        return;
    }
    MUINT32 W = 0;
    if (g.ucDepthFlags & 0x21) {
        W = K ? 3 : 0;
        if (p == 2 || p == 3) W = K ? 2 : 0;
    } else {
        d->uiOutputMode = 0;
    }
    const bool q03 = q == 0 || q == 3;
    const MUINT8 pf = poProgram->m_ucFlags;
    const auto noTargetRule = [&] {
        if (bNoTarget && poState->bPassControlOutput && W != 0) W = 2;
    };
    // A program in pass mode 0, or one with flag 0x08 or 0x10, takes the other branch, where the
    // write code is not cleared by pass mode alone.
    if (p != 0 && !(pf & 0x18)) {
        if (q03) {
            if ((p == 1 && poSet->m_ucFlags > 63) || p == 2 || p == 3) {
                ClearOutputBlend(d);
                W = 0;
            }
        } else if (p == 2) {
            ClearOutputBlend(d);
            W = 0;
        } else if (p == 1) {
            // Code 1 needs bit 3 of the kind byte as well as bit 0 or bit 5 of the flag byte.
            W = K && (d->ucFlagByte & 0x21) ? 1 : 0;
        }
        if ((W == 1 || W == 3) && bFlag) W = 0;
        if (poState->bPassWord && !bVertex && p == 1 && (W == 2 || W == 3)) W = 1;
        noTargetRule();
    } else {
        if ((W == 1 || W == 3) && bFlag) {
            if (p == 1 || p == 2)
                W = 0;
            else if (p == 0 && W == 3)
                W = 2;
        }
        // Only 3 is lowered here, while the branch above also lowers 2.
        if (poState->bPassWord && !bVertex && p == 1 && W == 3) W = 1;
        noTargetRule();
    }
    // The code must be in the slot before AdjustOutputMode, which compares uiWrite with 2 and 3.
    d->uiWrite = W;
    AdjustOutputMode(d, p, q);
}

// Change bits in the group select the blocks to copy, and a refresh selects all that apply to the
// program's kind. FinishOutputs closes the update once the channels are set.
MBOOL ProgramBinder::UpdatePixelOutputs() {
    BinderState& st = *poState;
    if (st.poOutputGroup == nullptr) return MFALSE;
    const BinderOutputGroup& g = *st.poOutputGroup;
    const HwProgram& prog = *poProgram;
    OutputPart& o = poPart->oOutput;
    const bool R = (uiFlags & 1) != 0;
    const MUINT8 C1 = g.ucChange1, C2 = g.ucChange2, K = g.ucKind;
    const bool alternate = (g.uiFlags & 0x10) != 0;
    namespace OF = OutputFormatBits;
    if (R) {
        o.uiGroupCount = 0;
        bNoTarget = 0;
    }
    for (MUINT32 i = 0; i < prog.m_ucOutputPairCount; ++i) {
        const HwOutputPair& op = prog.m_aOutputPairs[i];
        const MUINT32 grp = ((op.m_ucFirstReg - 16u) / 4) & 3;
        if (op.m_usValue == 0xFFFE) {
            if (R) {
                poPart->auiChannel[grp] = 1;
                poPart->auiDirty[1] |= 1;
                bNoTarget = 1;
            }
            continue;
        }
        const BinderOutputGroup::Target& t = g.aTargets[op.m_usValue & 7];
        if (R || (C1 & 0xC0)) {
            if (o.uiGroupCount < grp + 1) o.uiGroupCount = grp + 1;
            // The address is taken with an offset of 0 or 0x10000, following the toggle that
            // SetPassFlags gave this program.
            o.aoColour[grp] = alternate ? t.oAddress.At(uiPassToggle << 16) : t.oAddress;
            o.auiColourFormat[grp] = t.uiFormatWord;
            o.Mark(grp);
            poPart->auiChannel[grp] =
                SelectChannelSource(OF::kRegisterFormat.Get(t.uiFormatWord), OF::kMode.Get(t.uiFormatWord));
            poPart->auiDirty[1] |= 1;
        }
        // Target kinds 1 to 3 count as one class, so a change among them does not raise the flag.
        const MUINT32 kind = t.uiKind >= 1 && t.uiKind <= 3 ? 1 : 0;
        if (kind != auiTargetKind[grp]) uiFlags |= 8;
        auiTargetKind[grp] = kind;
    }
    // Computed once because the declaration block and the pair block must react to the same
    // changes.
    const bool shape = R || (C1 & 3) || (C2 & 1);
    if (prog.m_ucOutputDeclCount != 0 && shape) {
        ResolveOutputFormat(&o.aDepth[0], &o.auiKind[1], g.uiFlags & 1);
        o.uiMask = g.uiMask | 0x80000000u;
        o.Mark(8);
        o.Mark(13);
    }
    if (R || (C2 & 8)) {
        o.uiControl = g.uiControl | (uiIndex == 0 && uiCount > 1 ? 1u << 28 : 0);
    }
    if (prog.m_ucOutputPairCount != 0) {
        if (shape) {
            o.auiKind[0] = o.auiKind[1] = 0;
            o.auiKind[0] = (K & 1u) | ((K & 6) != 0 ? 2u : 0u) | (K & 0x70u);
            o.Mark(13);
            ResolveOutputFormat(&o.aDepth[0], &o.auiKind[1], g.uiFlags & 1);
            // A program with output pairs takes the mask's top bit from the pass toggle, in place
            // of the fixed 1 set for declarations.
            o.uiMask = (g.uiMask & 0x7FFFFFFFu) | (uiPassToggle != 0 ? 0x80000000u : 0);
            o.Mark(8);
        }
        // The mask 9 covers both the refresh and the changed-kind flag raised in the loop above.
        // The codes go in after the shape block, which zeroes this word.
        if ((uiFlags & 9) || (C1 & 2)) {
            MUINT32 codes = 0;
            for (MUINT32 t = 0; t < 4; ++t)
                codes |= (auiTargetKind[t] ? 2u : ((K >> 7) & 1u) + 2u * (g.ucKindNext & 1u)) << (2 * t);
            o.auiKind[1] = (o.auiKind[1] & ~0xFF00u) | codes << 8;
        }
        if (R || (C2 & 8)) {
            for (MUINT32 i = 0; i < prog.m_ucOutputPairCount; ++i) {
                const HwOutputPair& op = prog.m_aOutputPairs[i];
                if (op.m_usValue == 0xFFFE) continue;
                // Values are read by target number and stored by register group, so target 2
                // written from register 20 lands in entry 1.
                o.ausSample[((op.m_ucFirstReg - 16u) / 4) & 3] = g.ausSample[op.m_usValue & 7];
            }
            o.Mark(9);
        }
    }
    if (R || (C1 & 0x80)) {
        const BinderOutputGroup::Surface& z = g.aSurfaces[0];
        o.aDepth[0].oAddress = alternate ? z.oAddress.At(uiPassToggle << 16) : z.oAddress;
        o.aDepth[0].uiExtra = z.uiExtra;
        o.aDepth[1].oAddress = g.aSurfaces[1].oAddress;
        o.aDepth[1].uiExtra = g.aSurfaces[1].uiExtra;
        o.Mark(4);
        o.Mark(5);
    }
    const MUINT32 q = (K >> 4) & 7;
    if ((R || (C2 & 2)) && q != 0 && q != 3) {
        for (MUINT32 i = 0; i < 3; ++i) o.aoAux[i] = g.aSurfaces[2 + i].oAddress;
        o.uiAuxExtra = g.aSurfaces[2].uiExtra;
        o.auiFurther[0] = g.auiFurther[0];
        o.auiFurther[1] = g.auiFurther[1];
        o.Mark(6);
        o.Mark(7);
    }
    if (R || (C2 & 4)) {
        for (MUINT32 i = 0; i < 4; ++i) o.auiControl[i] = g.auiControl[i];
        o.Mark(10);
    }
    if (R || (C2 & 0x10)) {
        o.auiControl[4] = g.auiControl[4];
        o.Mark(12);
    }
    if (R || (st.uiDirty & 0x20)) {
        if (st.poOutputControl == nullptr || st.poOutputBuffer == nullptr) return MFALSE;
        o.oObject = *st.poOutputControl;
        o.Mark(11);
        BindOutputDeclarations();
    }
    FinishOutputs(q);
    return MTRUE;
}

// Works through the declarations in order, since an odd entry modifies the format word of its
// group that an even entry has just written. The output buffer must be non-null.
void ProgramBinder::BindOutputDeclarations() {
    namespace OF = OutputFormatBits;
    const BinderState& st = *poState;
    const HwProgram& prog = *poProgram;
    OutputPart& o = poPart->oOutput;
    const MUINT32 linkByte = (poSet->m_ucReservedBit & 1u) << 7 | (poSet->m_usLinkSlotCount & 0x7Fu);
    for (MUINT32 i = 0; i < prog.m_ucOutputDeclCount; ++i) {
        const HwLinkDecl& dcl = prog.m_aOutputDecls[i];
        const MUINT32 grp = (dcl.m_ucRegister >= 16 ? (dcl.m_ucRegister - 16u) / 4 : dcl.m_ucRegister / 4u) & 3;
        if (o.uiGroupCount < grp + 1) o.uiGroupCount = grp + 1;
        if ((i & 1) == 0) {
            o.aoColour[grp] = *st.poOutputBuffer;
            // Keeps the upper half of the buffer format and builds the lower half from the link
            // byte and the declaration's kind.
            const MUINT32 w = (st.uiOutputBufferFormat & ~0xFFFFu) | linkByte | (dcl.m_usKind & 0xFFu) << 8;
            o.auiColourFormat[grp] = OF::kMode.Put(1) | (w & ~OF::kMode.Put(3));
        } else {
            o.auiColourFormat[grp] = OF::kMode.Put(3) | (o.auiColourFormat[grp] & ~OF::kMode.Put(3));
        }
        o.Mark(grp);
        poPart->auiChannel[grp] = SelectChannelSource(OF::kRegisterFormat.Get(o.auiColourFormat[grp]), (i & 1) ? 3 : 1);
        poPart->auiDirty[1] |= 1;
    }
}

// The channel write modes after any channel field changed, the blend bit,
// and the merge of the dirty words.
void ProgramBinder::FinishOutputs(MUINT32 q) {
    const BinderState& st = *poState;
    OutputPart& o = poPart->oOutput;
    const bool alternate = st.poOutputGroup != nullptr && (st.poOutputGroup->uiFlags & 0x10) != 0;
    // A channel change on this or an earlier update leaves bit 0 set, and the modes are then
    // derived from the part's current channel fields.
    if (poPart->auiDirty[1] & 1) {
        ChannelWriteInput in{};
        for (MUINT32 k = 0; k < 4; ++k) {
            // A channel counts as masked only when all three low bits of its mask are set: 7 does,
            // 6 does not.
            in.abMasked[k] = (o.auiChannelMask[k] & 7) == 7;
            in.abNarrow[k] = o.auiChannelClass[k] == 2 || o.auiChannelClass[k] == 3;
            in.abOpen[k] = (o.auiChannelKey[k] & 0xFFFF) == 0xFFFF;
        }
        in.bOverride = o.bOverride;
        in.uiBlendBits = o.uiBlendBits;
        in.bFlags4 = (poProgram->m_ucFlags & 0x10) != 0;
        in.uiPass = poPart->uiPassMode;
        // Kind 0 is forced for vertex programs, so they fall under the rules for kinds 0 and 3.
        in.uiKind = bVertex ? 0 : q;
        SetChannelWriteModes(in, poPart->auiWriteMode);
        if (bVertex) {
            if (poPart->auiChannel[3] == 7 || bNoTarget) poPart->auiWriteMode[3] = 0;
            poPart->uiBlendBit = bNoTarget;
        } else {
            // For a pixel program without a target the bit depends on the state: it is set by
            // bPassControlOutput or by group flag 0x10.
            poPart->uiBlendBit = bNoTarget ? (st.bPassControlOutput ? 1 : (alternate ? 1 : 0)) : 0;
        }
        poPart->auiDirty[0] |= 8;
    }
    o.auiFieldBits[2] |= o.auiFieldBits[1];
    poPart->auiDirty[2] |= poPart->auiDirty[1];
}

// Binds the link output's surfaces instead of an output group. Elements are looked up by index,
// and a pair whose element is missing fails the update.
MBOOL ProgramBinder::UpdateVertexOutputs() {
    namespace OF = OutputFormatBits;
    BinderState& st = *poState;
    const HwProgram& prog = *poProgram;
    OutputPart& o = poPart->oOutput;
    const bool R = (uiFlags & 1) != 0;
    if (R) {
        o.uiGroupCount = 0;
        bNoTarget = 0;
    }
    if (st.poLinkOutput == nullptr) return MFALSE;
    // n is zero when the element array is null, which makes the lookups below find nothing and
    // guards the division in advanced.
    const MUINT32 n = st.paOutputElements != nullptr ? st.uiOutputElementCount : 0;
    // The stride of one element's block: (size / (16 n + 4)) / 64, per 1024 of offset.
    const auto advanced = [&](SurfaceAddress a, MUINT32 offset) {
        const MUINT64 unit = n != 0 ? (st.uiLinkOutputSize / (16ull * n + 4)) / 64 : 0;
        // Only the low six bits of the offset count, and the sum is cut to the address field's
        // width.
        return a.At(static_cast<MUINT32>((a.Field() + (offset & 63) * 1024ull * unit) & SurfaceAddress::kFieldMask));
    };
    const auto element = [&](MUINT32 index) -> const BinderState::OutputElement* {
        // The first element whose low five index bits match is taken.
        for (MUINT32 i = 0; i < n; ++i)
            if ((st.paOutputElements[i].uiIndex & 31) == index) return &st.paOutputElements[i];
        return nullptr;
    };
    for (MUINT32 i = 0; i < prog.m_ucOutputPairCount; ++i) {
        const HwOutputPair& op = prog.m_aOutputPairs[i];
        const MUINT32 grp = ((op.m_ucFirstReg - 16u) / 4) & 3;
        if (op.m_usValue == 0xFFFE) {
            if (R) {
                poPart->auiChannel[grp] = 1;
                poPart->auiDirty[1] |= 1;
                bNoTarget = 1;
            }
            continue;
        }
        if (!R && !(st.uiDirty & 0x40)) continue;
        if (o.uiGroupCount < grp + 1) o.uiGroupCount = grp + 1;
        if (n == 0 || op.m_usValue < 0xFFC2) return MFALSE;
        // The lowest bit is dropped, so two neighbouring values share an element: 0xFFC6 and
        // 0xFFC7 both give (0xFFC6 - 0xFFC2) / 2 = 2.
        const BinderState::OutputElement* e = element((((op.m_usValue & ~1u) - 0xFFC2u) / 2) & 31);
        if (e == nullptr) return MFALSE;
        o.aoColour[grp] = advanced(*st.poLinkOutput, e->uiOffset);
        o.auiColourFormat[grp] = st.uiLinkOutputFormat;
        o.Mark(grp);
        poPart->auiChannel[grp] =
            SelectChannelSource(OF::kRegisterFormat.Get(st.uiLinkOutputFormat), OF::kMode.Get(st.uiLinkOutputFormat));
        poPart->auiDirty[1] |= 1;
    }
    if (prog.m_ucOutputDeclCount != 0 && R) {
        o.uiModeWord &= ~0x23u;
        o.auiKind[0] = o.auiKind[1] = 0;
        o.Mark(8);
        o.Mark(13);
    }
    if (prog.m_ucOutputPairCount != 0) {
        if (R) {
            o.auiKind[0] = o.auiKind[1] = 0;
            o.uiModeWord = 0;
            // Without a target the low five mode bits are set and bits 14 and 15 of the second
            // kind word become 2. This follows the zeroing, which would erase them.
            if (bNoTarget) {
                o.uiModeWord |= 0x1F;
                o.auiKind[1] = (o.auiKind[1] & ~0xC000u) | 2u << 14;
            }
            o.auiEnable[0] = o.auiEnable[1] = 0xFFFFFFFFu;
            o.uiControl = 0x22444442u;
            o.uiMask = 0;
            o.Mark(8);
            o.Mark(9);
            o.Mark(13);
        }
        // Element 17 is optional: when the array lacks it the depth slot is left alone, but when
        // it is there a depth address is required.
        const BinderState::OutputElement* d = element(17);
        if ((R || (st.uiDirty & 0x40)) && d != nullptr) {
            if (st.poLinkOutputDepth == nullptr) return MFALSE;
            o.aDepth[0].oAddress = advanced(*st.poLinkOutputDepth, d->uiOffset);
            const MUINT32 top = (auiExtraFetch[1] || bExtraFetch) ? 0xEAu : 0xB8u;
            o.aDepth[0].uiExtra = (st.uiLinkOutputDepthWord & 0x01FFFFFFu) | top << 24;
            o.Mark(4);
        }
    }
    // Vertex programs use no second depth surface or object, so fixed values go in; uiExtra comes
    // to 0xF0010040.
    if (R || (st.poOutputGroup != nullptr && (st.poOutputGroup->ucChange2 & 2))) {
        o.auiFurther[0] = 32;
        o.auiFurther[1] = 0;
        o.uiAuxExtra = 0;
        o.aDepth[1].oAddress = kDefaultSurfaceAddress;
        o.aDepth[1].uiExtra = 64u | 1u << 16 | 240u << 24;
        o.oObject = kDefaultSurfaceAddress;
        o.Mark(5);
        o.Mark(7);
        o.Mark(11);
    }
    if (R || (st.uiDirty & 0x20)) {
        if (st.poOutputBuffer == nullptr) return MFALSE;
        BindOutputDeclarations();
    }
    FinishOutputs(0);
    return MTRUE;
}

// Reloads the address and format from the output buffer on the first call after a bind, or
// whenever state bit 0x20 reports a new buffer.
MBOOL UnitBinder::Update(BinderState* st) {
    if ((uiDirty & 1) || (st->uiDirty & 0x20)) {
        if (st->poOutputBuffer == nullptr || poSlot == nullptr) return MFALSE;
        poSlot->oAddress = *st->poOutputBuffer;
        const MUINT32 f = st->uiOutputBufferFormat;
        // Bits 16 to 18 move to bits 0 to 2, and bit 23 becomes bit 3. A format of 0x62850000
        // gives 5 | 8 = 13, with 49 as the register format from the top seven bits.
        poSlot->uiFormatBits = ((f >> 16) & 7) | ((f >> 23) & 1) << 3;
        poSlot->uiRegisterFormat = f >> 25;
        poSlot->uiFieldBits |= 3;
    }
    uiDirty = 0;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Output channels

void WriteSamplerUnit(const SamplerSlot& s, HwStateGroup2* u) {
    // A register block is marked dirty only if a value in it differs, but it is marked in use
    // either way. Blocks 0 to 4 hold the unit word, the address, the filter words, the stage
    // matrix and the border colour.
    const auto set = [u](MUINT32& field, MUINT32 value, MUINT32 block) {
        if (field != value) {
            field = value;
            u->uiDirty |= 1u << block;
            u->uiChanged |= 1u << block;
        }
        u->uiInUse |= 1u << block;
    };
    // Addresses need their own helper because they are compared through SameAs.
    const auto setAddress = [u](SurfaceAddress& field, const SurfaceAddress& value, MUINT32 block) {
        if (!field.SameAs(value)) {
            field = value;
            u->uiDirty |= 1u << block;
            u->uiChanged |= 1u << block;
        }
        u->uiInUse |= 1u << block;
    };
    set(u->uiUnitReg,
        (s.uiCoordinateSource & 7) | (s.uiCoordinateMode & 1) << 3 | (s.uiStateBit & 1) << 4 |
            (s.uiTextureKind & 15) << 8 | (s.uiAttributeField & 3) << 12 | (s.uiKernelShape & 3) << 14 |
            (s.uiControlBits & 15) << 16 | (s.bCompare & 1) << 20,
        0);
    setAddress(u->oTexture, s.oAddress, 1);
    set(u->uiReg7C,
        (u->uiReg7C & 0x1E00u) | (s.auiFilterCode[0] & 7) | (s.auiFilterCode[1] & 15) << 3 |
            (s.auiFilterCode[2] & 3) << 7 | (s.uiAnisotropy & 3) << 13 | (s.bBorderMode & 1) << 15 |
            (s.uiCompareCode & 7) << 16 | (s.auiAddressCode[0] & 7) << 22 | (s.auiAddressCode[1] & 7) << 25 |
            (s.auiAddressCode[2] & 7) << 28,
        2);
    // When disabled, the level word has zero bias and minimum and the largest maximum, 0x1FF <<
    // 19. When enabled, the mask cuts a negative bias to its low ten bits, so -1 becomes 0x3FF.
    const LodFields& l = s.oLod;
    set(u->uiReg7D,
        l.bEnable ? (static_cast<MUINT32>(l.iBias) & 0x3FF) | (l.uiMinimum & 0x1FF) << 10 | (l.uiMaximum & 0x1FF) << 19
                  : 0x1FFu << 19,
        2);
    set(u->uiReg87, (s.uiConversion & 3) | (s.bFormatChannel & 1) << 2, 2);
    set(u->uiReg80, s.auiBorder[0], 4);
    set(u->uiReg81, s.auiBorder[1], 4);
    set(u->uiReg7E, s.auiBorder[2], 4);
    set(u->uiReg7F, s.auiBorder[3], 4);
    MUINT32* matrix[4] = {&u->uiReg82, &u->uiReg83, &u->uiReg84, &u->uiReg85};
    // The signed matrix values are stored as their bit patterns, all in block 3.
    for (MUINT32 i = 0; i < 4; ++i) set(*matrix[i], static_cast<MUINT32>(s.aiStageMatrix[i]), 3);
}

MUINT32 SelectChannelSource(MUINT32 f, MUINT32 m) {
    // Formats outside 48 to 122 have no source. Inside that range the switch decides, and formats
    // it does not list also give 7.
    if (f < 48 || f > 122) return 7;
    switch (f) {
    case 48:
    case 70:
    case 74:
    case 78:
    case 81:
    case 100:
    case 102:
    case 104:
    case 106: return 0;
    case 50:
    case 83: return m == 0 ? 0 : 7;
    case 52:
    case 56:
    case 60: return 2;
    case 59:
    case 80:
    case 84:
    case 116:
    case 117:
    case 120: return 1;
    case 82:
    case 86: return m == 0 ? 1 : 7;
    case 118:
    case 122: return m == 0 ? 1 : m == 1 ? 4 : 7;
    // Unlike its neighbours, this format has an answer for every mode: 1 for modes 0 and 1, and 4
    // above that.
    case 119: return m <= 1 ? 1 : 4;
    default: return 7;
    }
}

void SetChannelWriteModes(const ChannelWriteInput& in, MUINT32* codes) {
    const bool p03 = in.uiPass == 0 || in.uiPass == 3;
    const bool q03 = in.uiKind == 0 || in.uiKind == 3;
    // plain means the pass mode is 0 or 3, bFlags4 is clear and neither low blend bit is set.
    // Otherwise openness has no influence on the code.
    const bool plain = !in.bFlags4 && p03 && (in.uiBlendBits & 3) == 0;
    for (MUINT32 k = 0; k < 4; ++k) {
        if (in.abMasked[k]) {
            codes[k] = 0;
            continue;
        }
        const bool narrow = in.abNarrow[k] != 0, open = in.abOpen[k] != 0, ovr = k == 0 && in.bOverride;
        MUINT32 c;
        // The tests run from the pass mode to the kind, so their order matters. For kind 1 in the
        // plain case, channel 0 gets 3 only if it is open and not overridden, while channels 1 to
        // 3 look at openness alone.
        if (!p03)
            c = narrow ? 3 : 2;
        else if (plain && !q03)
            c = k == 0 ? ((ovr || !open) ? 1 : 3) : (open ? 3 : 1);
        else if (plain)
            c = ovr ? 1 : narrow ? (open ? 3 : 1) : 2;
        else if (!q03)
            c = 1;
        else
            c = ovr ? 1 : narrow ? 1 : 2;
        codes[k] = c;
    }
}
