// The sampler binder: one sampler slot of a program, its filters and
// the state words of its unit.
#include "shader/pipeline/ProgramBinders.h"

#include <string.h>

namespace {

constexpr bool Bit(MUINT32 w, MUINT32 n) { return ((w >> n) & 1) != 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Samplers

MBOOL SamplerBinder::Init(ProgramBinder* b, MUINT32 index, BinderState* s, SamplerSlot* slot, const HwPairedInput* r,
                          UnitSlot* unit) {
    // unit is not part of this check and is merely stored, so a null one gets through Init.
    if (b == nullptr || s == nullptr || slot == nullptr || r == nullptr) return MFALSE;
    const MUINT32 n = r->m_ucSlot & 31;
    if (b->bVertex) {
        // A vertex program has slots 0 to 17 at most, even when the state's table is longer.
        if (n > 17 || s->paVertexSamplers == nullptr || n >= s->uiVertexSamplerCount) return MFALSE;
        poRecord = &s->paVertexSamplers[n];
    } else {
        if (s->paSamplers == nullptr || n >= s->uiSamplerCount) return MFALSE;
        poRecord = &s->paSamplers[n];
    }
    // poStage stays null for vertex programs, for versions from 0x104 up and for slots past the
    // stage table; Update then skips the stage matrix.
    poStage = !b->bVertex && b->uiVersion < 0x104 && s->paStages != nullptr && n < s->uiStageCount ? &s->paStages[n]
                                                                                                   : nullptr;
    poBinder = b;
    uiIndex = index;
    poState = s;
    poSlot = slot;
    poPaired = r;
    poUnit = unit;
    if (r->m_ucFlag) {
        slot->uiCoordinateSource = 0;
        slot->uiCoordinateMode = 0;
    } else {
        slot->uiCoordinateMode = 1;
        // The source is the index rotated by four within eight: index 0 gives 4, index 5 gives 1.
        slot->uiCoordinateSource = (index + 4) % 8;
    }
    BinderResource* res = poRecord->poResource;
    MUINT32 nib;
    // A projected fetch (flag b) makes the unit divide its coordinates by
    // their last component: kind 5, which an RGB-like texture turns into 7
    // below. Kind 1 would sample at the coordinates as they are, which is
    // wrong for every q other than 1.
    if (res != nullptr && r->m_ucFlagB)
        nib = 5;
    else
        nib = r->m_ucFlagC ? 13 : r->m_ucFlagE ? 9 : r->m_ucFlagD ? 8 : 1;
    // The texture's own kind adjusts the code: kind 2 adds 1 and kind 1 adds 2, so 5 becomes 6 or
    // 7 and 13 becomes 14 or 15, which still fits four bits. Code 8 is the exception: it becomes
    // 12 for kind 1 and otherwise stays. Without m_ucFlag this needs an effective count of at
    // least 3.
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
    // Bit 16 is in the masks Update tests before its steps, so the first Update after Init
    // recomputes the slot whatever the change words say.
    auiAccumulated[1] |= 1u << 16;  // full refresh
    return MTRUE;
}

// Gathers the filter settings of the record, the state and the paired input, and leaves the choice
// to SelectFilterCodes. The chosen field numbers stay in auiField, while the slot gets the codes
// that WriteSamplerUnit packs.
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
    in.bLevelFieldMatches = r.uiLevelField == poPaired->m_aucField[0];
    in.uiMaxAnisotropy = r.uiFlags1 & 31;
    in.bFlagE = poPaired->m_ucFlagE;
    in.bThreeDimensional = poResource != nullptr && poResource->GetDimension() == 3;
    const FilterChoice c = SelectFilterCodes(in);
    memcpy(auiField, c.auiField, sizeof auiField);
    memcpy(poSlot->auiFilterCode, c.auiCode, sizeof c.auiCode);
    poSlot->uiKernelShape = 0;
    // Bit 0 stands for field 6 in magnification and bit 1 for field 6 in minification: fields 6
    // and 7 give 1, two sixes give 3, and 7 with 8 leaves 0.
    if (c.auiField[0] >= 6 || c.auiField[1] >= 6)
        poSlot->uiKernelShape = (c.auiField[0] == 6 ? 1u : 0u) | (c.auiField[1] == 6 ? 2u : 0u);
    poSlot->bKernelAddress = c.bNeedsKernel && poState->bKernel ? 1 : 0;
}

// Merges the change words of the state and the record into auiAccumulated, then runs the steps
// whose bits are set and notes them in ran. The order matters: the texture step sets uiFormat,
// uiAttributes and poResource, which the format, address, border and comparison steps read. An
// MFALSE return reports nothing in the dirty words, but Update clears no accumulated bit, so the
// work stays pending.
MBOOL SamplerBinder::Update() {
    BinderState& st = *poState;
    BinderSamplerRecord& r = *poRecord;
    SamplerSlot& s = *poSlot;
    auiAccumulated[0] |= st.auiChange[0] | r.auiDirty[0];
    auiAccumulated[1] |= st.auiChange[1] | r.auiDirty[1];
    // A snapshot of the second word only; the first is read again below because the texture step
    // can add bit 10 to it.
    const MUINT32 a1 = auiAccumulated[1];
    const bool ff = st.bFixedFunction != 0;
    MUINT32 ran = 0;
    if (a1 & 0x10008u) {
        SelectFilters();
        ran |= 1;
    }
    if (a1 & 0x10001u) {
        // An empty slot uses the state's default resource; with neither there is nothing to
        // address and the update fails.
        BinderResource* res = r.poResource != nullptr ? r.poResource : st.poDefaultResource;
        if (res == nullptr) return MFALSE;
        // A resource of kind 1 gives way to its resolved one under programs, but not under the
        // fixed function. The parent view is looked up afterwards, so it is the resolved
        // resource's parent that counts.
        if (res->GetKind() == 1 && !ff && res->GetResolved() != nullptr) res = res->GetResolved();
        if (res->GetParentView() != nullptr) res = res->GetParentView();
        if (res->HasSurface() != 1) return MFALSE;
        uiFormat = res->GetFormatCode();
        MUINT32 attr = 0, levels = 0;
        if (!res->GetSurfaceAddress(&s.oAddress, &attr, &levels)) return MFALSE;
        if (!res->GetLocationWords(&s.auiLocation[0], &s.auiLocation[1])) return MFALSE;
        s.uiLevels = levels & 0x3FF;
        if ((a1 & (1u << 16)) || attr != uiRememberedAttributes) {
            uiRememberedAttributes = attr;
            s.uiAttributes = attr;
            s.uiAttributeField = attr & 3;
            const MUINT32 k = s.uiTextureKind;
            // Values 1 and 2 are dropped for these texture kinds: attributes 6 give field 2, which
            // becomes 0 with kind 5 but stays 2 with kind 7. The kind is read before the
            // comparison step below can raise it in this call.
            if ((s.uiAttributeField == 1 || s.uiAttributeField == 2) &&
                (k == 1 || k == 5 || k == 8 || k == 9 || k == 13))
                s.uiAttributeField = 0;
        }
        uiAttributes = attr;
        const MUINT32 alias = res->GetAlias();
        // Testing the old alias as well as the new one catches an alias that goes away: from 5 to
        // 0 still marks the state. Bit 10, set here, makes the conversion step below run in this
        // same call.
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
        // Conversion applies under the fixed function or with a profile up to 3, and only if one
        // of the two conversion words is non-zero. The second word takes precedence: it gives 3,
        // the first alone gives 2.
        if (!(st.uiProfile > 3 && !ff) && (st.auiConversionBits[0] || st.auiConversionBits[1])) {
            s.uiConversion = st.auiConversionBits[1] ? 3 : 2;
            // A packed record sets both masks alike, to all ones if pfnPacking accepts the format
            // and to zero if it refuses or is null. An unpacked one sets the first mask alone.
            if (r.bPacked) {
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
            // Two bits from each kind form a four-bit set, and the flag is raised if the set has a
            // bit that the format's channel mask lacks. First kind 2 and second kind 1 give 2 | 4
            // = 6; against a mask of 2, bit 2 is left over and fc becomes 1.
            const MUINT32 kinds = (poPaired->m_ucFirstKind & 3u) | (poPaired->m_ucSecondKind & 3u) << 2;
            fc = (kinds & ~FormatChannelMask(uiFormat) & 15) != 0 ? 1 : 0;
        }
        if (fc != bFormatChannel) ran |= 8;
        bFormatChannel = s.bFormatChannel = fc;
    }
    // The maximum level of detail is bounded by the bound texture's level
    // count as well as by the sampler's levels: a texture of another chain
    // recomputes it, or the unit would keep the previous texture's bound.
    if (a1 & 0x10011u) {
        // The values fill LodInput by position, so this list must keep the order of its fields.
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
        // Under programs, attributes whose low two bits are 1 override the sampler's three address
        // modes: attributes 5 give code 7, attributes 1 give code 1. border stays 0 on this path,
        // whatever the code.
        if ((uiAttributes & 3) == 1 && !ff) {
            const MUINT32 m = (uiAttributes & 4) ? 7 : 1;
            s.auiAddressCode[0] = s.auiAddressCode[1] = s.auiAddressCode[2] = m;
        } else {
            const bool all7 = uiFormat == 51 && r.uiMinification == 7;
            for (MUINT32 i = 0; i < 3; ++i) {
                s.auiAddressCode[i] = all7 ? 7 : AddressModeCode(r.auiAddress[i]);
                border |= AddressUsesBorder(s.auiAddressCode[i]) ? 1 : 0;
            }
        }
        // Bit 32 is noted only when the flag flips, and the border step below tests it.
        if (border != bBorderTest) ran |= 32;
        bBorderTest = s.bBorderTest = border;
    }
    // An address mode that starts reading the border needs the border
    // colour converted now, though the colour itself did not change: the
    // slot holds zero from when no mode read it. So does a texture of
    // another register format, whose border form differs.
    const auto registerFormat = [this] { return poResource != nullptr ? poResource->GetRegisterFormat() : 0; };
    if ((a1 & 0x830004u) || (ran & 32) || (bBorderTest && registerFormat() != uiBorderFormat)) {
        MUINT32 ext = 0;
        if (bBorderTest) {
            const BorderContext ctx{st.bFixedFunction, r.bCompare && r.bCompareEnable};
            const MUINT32 fmt = uiBorderFormat = registerFormat();
            const BorderColour b = r.bFloatBorder ? ConvertBorderColourFloat(ctx, r.afBorder, fmt)
                                                  : ConvertBorderColour(ctx, r.aucBorder, fmt);
            // {alpha, blue, red, green} into red, green, blue, alpha.
            static constexpr MUINT32 kOrder[4] = {2, 3, 1, 0};
            for (MUINT32 i = 0; i < 4; ++i) {
                const MUINT32 v = b.auiChannel[kOrder[i]];
                // Border registers take 16 bits. Where the channel is a full float its upper half
                // is the useful part: 1.0f is 0x3F800000 and gives 0x3F80, while its lower half
                // would give 0.
                s.auiBorder[i] = b.bHighHalf ? v >> 16 : v & 0xFFFF;
            }
            ext = b.bExtended;
        } else {
            memset(s.auiBorder, 0, sizeof s.auiBorder);
        }
        if (ext != bExtended) ran |= 64;
        bExtended = ext;
        // The format step runs on bits 16 and 17, and both are in this step's mask too, so a new
        // bFormatChannel reaches the border mode in the same call.
        s.bBorderMode = bFormatChannel || bExtended ? 1 : 0;
    }
    if (a1 & 0x10020u) {
        MUINT32& k = s.uiTextureKind;
        // Comparison moves an odd kind to the even one above it, 5 to 6 for example, and turning
        // it off moves it back. Repeated updates are harmless because 6 is not raised again. A
        // resource of kind 2 keeps its even kind without comparison, since Init gave it that one.
        if (r.bCompare && r.bCompareEnable) {
            s.uiCompareCode = ComparisonCode(r.uiComparison);
            s.bCompare = 1;
            if (k == 1 || k == 5 || k == 9 || k == 13) ++k;
        } else {
            s.uiCompareCode = s.bCompare = 0;
            if ((k == 2 || k == 6 || k == 10 || k == 14) && !(poResource != nullptr && poResource->GetKind() == 2)) --k;
        }
        ran |= 128;
    }
    if (poStage != nullptr && !ff && (Bit(a1, 16) || (poStage->ucChange & 2))) {
        // The stage's matrix, elements 0, 2, 1, 3, in 8 fraction bits.
        static constexpr MUINT32 kOrder[4] = {0, 2, 1, 3};
        for (MUINT32 i = 0; i < 4; ++i) {
            // Adding 0.5 before the cast rounds: 1.5 gives 384.5 and so 384. The cast is undefined
            // for values outside the integer's range, so these are clamped first; NaN fails the
            // first comparison too and becomes 0.
            const double v = static_cast<double>(poStage->afFirst[kOrder[i]]) * 256.0 + 0.5;
            s.aiStageMatrix[i] = !(v > -2147483648.0) ? (v != v ? 0 : -0x7FFFFFFF - 1)
                                 : v >= 2147483647.0  ? 0x7FFFFFFF
                                                      : static_cast<MINT32>(v);
        }
        ran |= 256;
    }
    s.uiAnisotropy = AnisotropyCode(r.uiFlags1 & 31);
    s.auiDirty[0] |= ran;
    // poPart is dereferenced even when ran is 0, so the binder must have its part before the first
    // Update.
    poBinder->poPart->auiDirty[0] |= ran != 0 ? 1u << 4 : 0;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// The unit's state words

namespace {

// A unit's field written only when it changes, which marks its block dirty
// and changed; every field written marks its block in use.
template <class Part>
class UnitFields {
public:
    // The unit is borrowed, and its masks are marked whatever field is passed, so the fields
    // handed to the operators must belong to this same unit.
    explicit UnitFields(Part* u) : m_poUnit(u) {}
    void operator()(MUINT32& field, MUINT32 value, MUINT32 block) const {
        if (field != value) {
            field = value;
            Changed(block);
        }
        m_poUnit->uiInUse |= 1u << block;
    }
    void operator()(SurfaceAddress& field, const SurfaceAddress& value, MUINT32 block) const {
        if (!field.SameAs(value)) {
            field = value;
            Changed(block);
        }
        m_poUnit->uiInUse |= 1u << block;
    }

private:
    void Changed(MUINT32 block) const {
        m_poUnit->uiDirty |= 1u << block;
        m_poUnit->uiChanged |= 1u << block;
    }
    Part* m_poUnit;
};

}  // namespace

// Packs a slot into the unit's words, with block 0 for the unit word, 1 for the texture, 2 for
// filtering and level of detail, 3 for the matrix and 4 for the border. Each value is masked to
// its width so that it cannot spill into its neighbour: source 4, mode 1 and kind 5 give 0x50C.
// Bits 9 to 12 of uiReg7C are not the slot's and are carried over from the old word.
void WriteSamplerUnit(const SamplerSlot& s, HwStateGroup2* u) {
    const UnitFields<HwStateGroup2> set(u);
    set(u->uiUnitReg,
        (s.uiCoordinateSource & 7) | (s.uiCoordinateMode & 1) << 3 | (s.uiStateBit & 1) << 4 |
            (s.uiTextureKind & 15) << 8 | (s.uiAttributeField & 3) << 12 | (s.uiKernelShape & 3) << 14 |
            (s.uiControlBits & 15) << 16 | (s.bCompare & 1) << 20,
        0);
    set(u->oTexture, s.oAddress, 1);
    set(u->uiReg79, s.auiLocation[0], 1);
    set(u->uiReg7A, s.auiLocation[1], 1);
    set(u->uiReg7C,
        (u->uiReg7C & 0x1E00u) | (s.auiFilterCode[0] & 7) | (s.auiFilterCode[1] & 15) << 3 |
            (s.auiFilterCode[2] & 3) << 7 | (s.uiAnisotropy & 3) << 13 | (s.bBorderMode & 1) << 15 |
            (s.uiCompareCode & 7) << 16 | (s.auiAddressCode[0] & 7) << 22 | (s.auiAddressCode[1] & 7) << 25 |
            (s.auiAddressCode[2] & 7) << 28,
        2);
    // The bias is ten-bit two's complement in steps of 1/32, so a bias of -1.0 arrives as -32 and
    // is stored as 0x3E0. The disabled word is the same range left open: minimum 0, maximum 511,
    // bias 0.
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
    // These writes mark block 3 in use even for a slot without a stage.
    for (MUINT32 i = 0; i < 4; ++i) set(*matrix[i], static_cast<MUINT32>(s.aiStageMatrix[i]), 3);
}

// Uses the same group type and block numbers as WriteSamplerUnit but touches only blocks 0 and 1.
// Link bytes go in lowest first, so 1, 2, 3, 4 become 0x04030201; they are widened before shifting
// because a byte of 128 or more, shifted by 24, would overflow a signed int.
void WriteLinkUnit(const UnitSlot& s, HwStateGroup2* u) {
    const UnitFields<HwStateGroup2> set(u);
    set(u->uiUnitReg, (s.uiCoordinateSource & 7) | (s.uiCoordinateCount & 3) << 21 | (s.uiLinkSlotByte & 0xFF) << 24,
        0);
    set(u->oTexture, s.oAddress, 1);
    set(u->uiReg79,
        static_cast<MUINT32>(s.aucLink[0]) | static_cast<MUINT32>(s.aucLink[1]) << 8 |
            static_cast<MUINT32>(s.aucLink[2]) << 16 | static_cast<MUINT32>(s.aucLink[3]) << 24,
        1);
    set(u->uiReg7A, (s.uiFormatBits & 15) | (s.uiRegisterFormat & 0x7F) << 25, 1);
}

// The counterpart of WriteLinkUnit for the other group type, whose blocks are numbered by
// AuxUnitBlocks; the slot's coordinate source is not written here.
void WriteCoordinateUnit(const UnitSlot& s, HwStateGroup3* u) {
    using namespace AuxUnitBlocks;
    const UnitFields<HwStateGroup3> set(u);
    // Bits 0-1 stay clear, for the emitter writes the unit's buffer
    // address (0x78) only for such a word; and so do bits 2-4, the
    // auxiliary work after which the emitter takes the first texture unit
    // over in the passes that sample nothing, which would take the state
    // the render core's fills read with it (register 0x88's sources and
    // the first unit) behind the parts' backs.
    set(u->uiUnitReg, (s.uiCoordinateCount & 3) << 21 | (s.uiLinkSlotByte & 0xFF) << 24, kUnitReg);
    set(u->oSurface, s.oAddress, kSurface);
    set(u->uiReg79,
        static_cast<MUINT32>(s.aucLink[0]) | static_cast<MUINT32>(s.aucLink[1]) << 8 |
            static_cast<MUINT32>(s.aucLink[2]) << 16 | static_cast<MUINT32>(s.aucLink[3]) << 24,
        kSurface);
}
