// The numbered-state setters: render states, extended states, texture-stage
// and sampler states, border colours and sampler parameters. The plain
// effects of the render and extended states are one table {state: group,
// field, width, flag, version}; the states with a rule of their own are
// handled beside it.
#include <math.h>
#include <string.h>

#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"

namespace {

// The kinds differ in what a row still does when its field comes out unchanged. ApplyStateEffects
// compares the whole word before and after the masked write, so a value that differs only in bits
// outside the field counts as no change. kOpField raises its flag and takes a new version even
// then, while kOpEquals1 and kOpFieldIfChanged drop the row.
enum Op : MUINT8 {
    kOpField,           // field := value >> source shift, masked; flag; version
    kOpNonZero,         // field := value is not 0
    kOpEquals1,         // field := value is 1; the flag only when the field changed
    kOpFieldIfChanged,  // stored, flagged and stamped only when the field changed
    kOpStampIfChanged,  // stored and flagged; stamped only when the field changed
};

// One write caused by one state. A state that reaches several groups has several neighbouring
// rows, all run with the same value; state 7, for example, has three, for the main, raster and
// vertex groups. The offsets are bytes from the pointer GroupBase returns for uiGroup, so group
// and offset must name the same struct.
struct StateEffect {
    MUINT16 uiState;
    MUINT8 uiGroup;
    MUINT8 uiOp;
    MUINT16 uiOffset;  // of the 32-bit word within the group
    MUINT8 uiShift;
    MUINT8 uiWidth;
    MUINT8 uiFlag;     // 0xFF: none
    MUINT8 uiVersion;  // kVerNone: none
    MUINT16 uiVersionOffset;
    // Shifts the value down before the field's width masks it, which lets several rows pick
    // different bits of one value. kOpNonZero and kOpEquals1 test the unshifted value instead.
    MUINT8 uiSourceShift;
};

// The flag column holds a flag's number, not a mask, so 0 is an ordinary flag and a number outside
// the range in use has to stand for none.
constexpr MUINT8 kNoFlag = 0xFF;

// Builds a row at compile time. The casts narrow silently, so a state or offset above 65535, or a
// flag, shift or width above 255, would wrap rather than fail to build.
constexpr StateEffect E(MUINT32 state, MUINT32 group, MUINT32 offset, BitField f, MUINT32 flag, MUINT32 op = kOpField,
                        MUINT32 version = kVerNone, MUINT32 versionOffset = 0, MUINT32 sourceShift = 0) {
    // The initialisers are positional and must follow the member order of StateEffect, which
    // differs from the parameter order of E: the operation comes before the offset here.
    return StateEffect{
        static_cast<MUINT16>(state),     static_cast<MUINT8>(group),     static_cast<MUINT8>(op),
        static_cast<MUINT16>(offset),    static_cast<MUINT8>(f.uiShift), static_cast<MUINT8>(f.uiWidth),
        static_cast<MUINT8>(flag),       static_cast<MUINT8>(version),   static_cast<MUINT16>(versionOffset),
        static_cast<MUINT8>(sourceShift)};
}
// Covers the full word, so the value's bits are stored as they arrive. Rows aimed at float
// members, such as afPointSize or fLineWidth, rely on this: the caller passes the bit pattern of a
// float and no conversion takes place.
constexpr BitField kWord{0, 32};
constexpr BitField Bit(MUINT32 n) { return BitField{n, 1}; }

// Each macro expands to two arguments of E, the group number and the byte offset, so that a row
// cannot pair a field with the wrong group. A new group needs its macro here, its #undef below the
// tables and a base pointer from GroupBase.
#define M_(field) kGroupMain, offsetof(MainStateGroup, field)
#define F_(field) kGroupFog, offsetof(FogStateGroup, field)
#define V_(field) kGroupVertex, offsetof(VertexStageGroup, field)
#define L_(field) kGroupLighting, offsetof(LightingGroup, field)
#define P_(field) kGroupPixel, offsetof(PixelStageGroup, field)
#define R_(field) kGroupRaster, offsetof(RasterGroup, field)
#define D_(field) kGroupDraw, offsetof(DrawSetupRecord, field)
#define S_(field) kGroupPixelSetup, offsetof(PixelSetupRecord, field)

using namespace MainBits;
namespace MF = MainFlags;
namespace FF = FogFlags;
namespace VF = VertexFlags;
namespace LF = LightingFlags;
namespace PF = PixelFlags;
namespace RF = RasterFlags;
namespace DF = DrawSetupFlags;
namespace SF = PixelSetupFlags;
namespace SRF = SamplerRecordFlags;
namespace TSF = TextureStageFlags;

// The render states' plain effects, by state.
constexpr StateEffect kRenderEffects[] = {
    E(5, P_(ullWrap), Bit(0), PF::kWrap, kOpNonZero),
    E(6, P_(ullWrap), Bit(1), PF::kWrap, kOpNonZero),
    E(7, M_(uiDepthBits), kDepthEnable, MF::kDepth),
    E(7, R_(uiRasterBits), RasterBits::kDepthEnable, RF::kDepthEnable),
    E(7, V_(uiVertexFlags), VertexBits::kDepthEnable, VF::kDepthEnable),
    E(8, R_(uiWord), RasterBits::kFill, RF::kFill),
    E(8, M_(uiDepthBits), kFill, MF::kFillMode),
    E(8, D_(uiModeBits), DrawSetupBits::kFill, DF::kFill),
    E(9, R_(uiWord), RasterBits::kShade, RF::kShade),
    E(9, D_(uiModeBits), DrawSetupBits::kShade, DF::kShade),
    E(9, P_(uiModeBits), PixelBits::kFlat, PF::kFlat, kOpEquals1),
    E(14, M_(uiDepthBits), kDepthWrite, MF::kDepth),
    E(15, M_(uiOutputBits), kAlphaTest, MF::kAlphaTest),
    E(16, R_(uiWord), RasterBits::kLastPixel, RF::kLastPixel),
    E(19, M_(uiBlendBits), kSrc, MF::kBlend),
    E(20, M_(uiBlendBits), kDst, MF::kBlend),
    E(22, R_(uiRasterBits), RasterBits::kCull, RF::kCull),
    E(23, M_(uiDepthBits), kDepthFunc, MF::kDepth),
    E(24, M_(uiAlphaRef), BitField{0, 8}, MF::kAlphaTest),
    E(25, M_(uiOutputBits), kAlphaFunc, MF::kAlphaTest),
    E(26, M_(uiDepthBits), kDither, MF::kDither),
    E(28, F_(uiMode), FogBits::kEnable, FF::kValues),
    E(29, P_(uiModeBits), PixelBits::kSpecular, PF::kSpecular),
    E(34, F_(uiColour), kWord, FF::kColour, kOpField, kVerFog, offsetof(FogStateGroup, uiVersion)),
    E(35, F_(uiMode), FogBits::kTableMode, FF::kValues),
    E(36, F_(uiStart), kWord, FF::kValues, kOpField, kVerFog, offsetof(FogStateGroup, uiVersion)),
    E(37, F_(uiEnd), kWord, FF::kValues, kOpField, kVerFog, offsetof(FogStateGroup, uiVersion)),
    E(38, F_(uiDensity), kWord, FF::kValues, kOpField, kVerFog, offsetof(FogStateGroup, uiVersion)),
    E(41, P_(uiModeBits), PixelBits::kState41, PF::kStates41And144),
    E(48, F_(uiMode), FogBits::kRange, FF::kValues),
    E(52, M_(uiDepthBits), kStencil, MF::kStencil),
    E(53, M_(aucStencilOps), BitField{0, 4}, MF::kStencil),
    E(54, M_(aucStencilOps), BitField{4, 4}, MF::kStencil),
    E(55, M_(aucStencilOps), BitField{8, 4}, MF::kStencil),
    E(56, M_(aucStencilOps), BitField{12, 4}, MF::kStencil),
    E(57, M_(auiStencil[0]), kWord, MF::kStencil, kOpField, kVerStencilRef, offsetof(MainStateGroup, uiStencilVersion)),
    E(58, M_(auiStencil[1]), kWord, MF::kStencil, kOpField, kVerStencilRef, offsetof(MainStateGroup, uiStencilVersion)),
    E(59, M_(auiStencil[2]), kWord, MF::kStencil, kOpField, kVerStencilRef, offsetof(MainStateGroup, uiStencilVersion)),
    E(60, P_(uiTextureFactor), kWord, PF::kTextureFactor, kOpFieldIfChanged),
    E(136, R_(uiRasterBits), RasterBits::kClipping, RF::kClipping),
    E(137, L_(uiBits), LightingBits::kEnable, LF::kEnable),
    E(140, F_(uiMode), FogBits::kVertexMode, FF::kValues),
    E(141, L_(uiBits), LightingBits::kColourVertex, LF::kColourMaterial),
    E(142, L_(uiBits), LightingBits::kLocalViewer, LF::kLocalViewer),
    E(143, L_(uiBits), LightingBits::kNormalize, LF::kNormalize),
    E(144, P_(uiModeBits), PixelBits::kState144, PF::kStates41And144),
    E(145, L_(uiBits), LightingBits::kDiffuse, LF::kColourMaterial),
    E(146, L_(uiBits), LightingBits::kSpecular, LF::kColourMaterial),
    E(147, L_(uiBits), LightingBits::kAmbient, LF::kColourMaterial),
    E(148, L_(uiBits), LightingBits::kEmissive, LF::kColourMaterial),
    E(151, V_(uiBlend), kWord, VF::kBlend),
    E(154, R_(afPointSize[0]), kWord, RF::kPointSize),
    E(155, R_(afPointSize[1]), kWord, RF::kPointSize),
    E(156, R_(uiWord), RasterBits::kSprite, RF::kSprite),
    E(157, R_(uiWord), RasterBits::kPointScale, RF::kPointScale),
    E(158, R_(afPointScale[0]), kWord, RF::kPointSize),
    E(159, R_(afPointScale[1]), kWord, RF::kPointSize),
    E(160, R_(afPointScale[2]), kWord, RF::kPointSize),
    E(161, M_(uiOutputBits), kMsaa, MF::kMultisample),
    E(162, M_(uiMultisampleMask), kWord, MF::kMultisample),
    E(166, R_(afPointSize[2]), kWord, RF::kPointSize),
    E(167, V_(uiVertexFlags), VertexBits::kIndexedBlend, VF::kBlend),
    E(170, V_(fTween), kWord, VF::kBlend),
    E(171, M_(uiBlendBits), kBlendOp, MF::kBlend),
    E(174, M_(uiDepthBits), kScissorTest, MF::kScissor),
    E(175, R_(uiSlopeBias), kWord, RF::kDepthBias),
    E(175, M_(uiDepthBits), kSlopeNonZero, MF::kDepthBias, kOpNonZero),
    E(185, M_(uiDepthBits), kTwoSided, MF::kStencil),
    E(186, M_(aucStencilOps), BitField{16, 4}, MF::kStencil),
    E(187, M_(aucStencilOps), BitField{20, 4}, MF::kStencil),
    E(188, M_(aucStencilOps), BitField{24, 4}, MF::kStencil),
    E(189, M_(aucStencilOps), BitField{28, 4}, MF::kStencil),
    E(193, M_(uiBlendFactor), kWord, MF::kBlendFactor, kOpStampIfChanged, kVerBlendFactor,
      offsetof(MainStateGroup, uiBlendFactorVersion)),
    E(194, M_(uiOutputBits), kSrgbWrite, MF::kSrgbWrite),
    E(195, R_(uiDepthBias), kWord, RF::kDepthBias),
    E(195, M_(uiDepthBits), kBiasNonZero, MF::kDepthBias, kOpNonZero),
    E(206, M_(uiBlendBits), kSeparateAlpha, MF::kBlend),
    E(207, M_(uiBlendBits), kSrcAlpha, MF::kBlend),
    E(208, M_(uiBlendBits), kDstAlpha, MF::kBlend),
    E(209, M_(uiBlendBits), kAlphaBlendOp, MF::kBlend),
    E(210, M_(auiStencil[3]), kWord, MF::kStencil, kOpField, kVerStencilRef,
      offsetof(MainStateGroup, uiStencilVersion)),
    E(211, M_(auiStencil[4]), kWord, MF::kStencil, kOpField, kVerStencilRef,
      offsetof(MainStateGroup, uiStencilVersion)),
    E(212, M_(auiStencil[5]), kWord, MF::kStencil, kOpField, kVerStencilRef,
      offsetof(MainStateGroup, uiStencilVersion)),
    E(213, P_(uiModeBits), PixelBits::kState213, PF::kState213),
    E(213, M_(uiDepthBits), kState213, MF::kState213),
    E(214, R_(uiWord), RasterBits::kState214, RF::kState214),
    E(220, R_(uiState220), kWord, RF::kDepthBias),
};

// The extended states' effects, by index.
constexpr StateEffect kExtendedEffects[] = {
    E(1, L_(uiBits), LightingBits::kExtended1, LF::kExtended1),
    E(1, P_(uiModeBits), PixelBits::kExtended1, kNoFlag),
    E(2, L_(uiBits), LightingBits::kExtended2, LF::kExtended2),
    E(4, L_(uiBits), LightingBits::kExtended4, LF::kExtended4),
    E(5, M_(uiOutputBits), kExtended5, MF::kExtended5),
    E(5, L_(uiBits), LightingBits::kExtended5, LF::kExtended5),
    E(6, P_(uiPixelFlags), PixelBits::kExtended6, PF::kExtended6),
    E(7, M_(uiOutputBits), kExtended7, MF::kExtended7),
    E(8, M_(uiOutputBits), kExtended8, MF::kExtended8),
    E(9, S_(uiBits), Bit(0), SF::kExtended9),
    E(9, M_(uiDepthBits), kExtended9, MF::kExtended9),
    E(10, P_(uiPixelFlags), PixelBits::kExtended10, PF::kExtended10, kOpField, kVerStipple,
      offsetof(PixelStageGroup, oStipple) + offsetof(PixelStageGroup::Slot, uiVersion)),
    E(14, R_(uiSlopeBias), kWord, RF::kDepthBias),
    E(14, M_(uiDepthBits), kSlopeNonZero, MF::kDepthBias, kOpNonZero),
    E(15, R_(uiDepthBias), kWord, RF::kDepthBias),
    E(15, M_(uiDepthBits), kBiasNonZero, MF::kDepthBias, kOpNonZero),
    E(16, R_(uiRasterBits), RasterBits::kExtended16, RF::kDepthBias),
    E(17, R_(uiRasterBits), RasterBits::kExtended17, RF::kDepthBias),
    E(18, R_(uiRasterBits), RasterBits::kExtended18, RF::kDepthBias),
    E(19, F_(uiMode), FogBits::kExtended19, FF::kValues),
    E(20, R_(fLineWidth), kWord, RF::kLineWidth),
    E(21, R_(uiWord), RasterBits::kExt21NonZero, RF::kExtended21, kOpNonZero),
    E(21, R_(uiWord), RasterBits::kExtended21, RF::kExtended21),
    E(22, S_(usField), BitField{0, 16}, SF::kPattern, kOpField, kVerNone, 0, 16),
    E(22, S_(uiByte), BitField{0, 8}, SF::kPattern),
    E(23, M_(uiOutputBits), kExt23Bit0, MF::kExtended23, kOpField, kVerNone, 0, 0),
    E(23, M_(uiOutputBits), kExt23Bit3, MF::kExtended23, kOpField, kVerNone, 0, 3),
    E(23, M_(uiOutputBits), kExt23Bit1, MF::kExtended23, kOpField, kVerNone, 0, 1),
    E(23, M_(uiDepthBits), kExt23Bit2, MF::kExtended23, kOpField, kVerNone, 0, 2),
    E(24, M_(uiDepthBits), kExtended24, MF::kExtended23),
    E(25, M_(uiExtended25), kWord, MF::kExtended23),
    E(26, R_(uiWord), RasterBits::kExtended26, RF::kExtended26),
    E(27, P_(uiPixelFlags), PixelBits::kExtended27, PF::kExtended27),
    E(28, P_(uiPixelFlags), PixelBits::kExtended28, PF::kExtended28),
    E(29, P_(uiPixelFlags), PixelBits::kExt29Bit0, PF::kExtended6, kOpField, kVerNone, 0, 0),
    E(29, P_(uiPixelFlags), PixelBits::kExt29Bit1, PF::kExtended6, kOpField, kVerNone, 0, 1),
    E(30, P_(uiPixelFlags), PixelBits::kExtended30, PF::kExtended30),
    E(31, P_(uiPixelFlags), PixelBits::kExtended31, PF::kExtended31),
};

#undef M_
#undef F_
#undef V_
#undef L_
#undef P_
#undef R_
#undef D_
#undef S_

// Equal neighbours pass, since a state may own several rows; a step down in state number is what
// fails.
constexpr bool SortedByState(const StateEffect* e, size_t n) {
    for (size_t i = 1; i < n; ++i)
        if (e[i].uiState < e[i - 1].uiState) return false;
    return true;
}
// EffectIndex walks each table once and does not turn back, so a row out of order would be counted
// under a wrong state. Checking at compile time turns a misplaced row into a build error.
static_assert(SortedByState(kRenderEffects, sizeof kRenderEffects / sizeof kRenderEffects[0]));
static_assert(SortedByState(kExtendedEffects, sizeof kExtendedEffects / sizeof kExtendedEffects[0]));

// The first entry of each state (and the entry count of the last) in one table.
template <size_t N, size_t S>
struct EffectIndex {
    // Rows of state s are auiFirst[s] up to, but not including, auiFirst[s + 1]. In the render
    // table states 5 and 6 have one row each and state 7 has three, so the entries for 5, 6, 7 and
    // 8 are 0, 1, 2 and 5, and state 7 owns rows 2 to 4. A state without rows has two equal
    // neighbours and gives an empty range.
    MUINT16 auiFirst[S + 1];
    constexpr EffectIndex(const StateEffect (&e)[N]) : auiFirst{} {
        // Kept across the outer loop, so the whole index is built in one pass over the sorted
        // table.
        size_t k = 0;
        // Runs to S inclusive because the last state, S - 1, also needs an end to its range.
        for (size_t s = 0; s <= S; ++s) {
            while (k < N && e[k].uiState < s) ++k;
            auiFirst[s] = static_cast<MUINT16>(k);
        }
    }
};
// The size is one more than the highest state looked up, 220 here and 31 for the extended table
// below. Raising the limit in SetRenderState or SetExtendedState means raising the matching size
// too, or the lookup of uiState + 1 would run past the array.
constexpr EffectIndex<sizeof kRenderEffects / sizeof kRenderEffects[0], 221> kRenderIndex(kRenderEffects);
constexpr EffectIndex<sizeof kExtendedEffects / sizeof kExtendedEffects[0], 32> kExtendedIndex(kExtendedEffects);

using RsFloatBits::Bits;
using RsFloatBits::Float;
// A float comparison in which a NaN on either side counts as a change.
bool FloatChanged(float a, float b) { return !(a == b); }

// The states with a rule of their own (not in the table).
constexpr bool IsSpecial(MUINT32 s) {
    // Must agree with the cases of SpecialRenderState. SetRenderState asks here first, so a table
    // row for a listed state would not be applied, and a state with a case there but no entry here
    // would not reach it. CopyDefaultsBack uses the same test to leave these states to its
    // explicit assignments.
    return s == 2 || s == 3 || s == 12 || s == 13 || s == 17 || s == 18 || s == 21 || s == 27 || s == 43 || s == 44 ||
           s == 45 || s == 46 || s == 47 || s == 49 || s == 62 || s == 139 || s == 152 || s == 168 ||
           (s >= 190 && s <= 192) || (s >= 215 && s <= 219) || (s >= 64 && s <= 95) || (s >= 128 && s <= 135) ||
           (s >= 198 && s <= 205);
}

}  // namespace

// ---------------------------------------------------------------------------
// Table effects

void RsContext::ApplyStateEffects(MUINT32 uiState, MUINT32 uiValue, bool bExtended) {
    // The index and the table must come from the same pair, since the numbers in one are row
    // positions in the other.
    const StateEffect* e = bExtended ? kExtendedEffects : kRenderEffects;
    const MUINT16* first = bExtended ? kExtendedIndex.auiFirst : kRenderIndex.auiFirst;
    // There is no range check here: callers must keep uiState at 220 or below for render states
    // and at 31 or below for extended ones, as both setters do.
    for (MUINT32 k = first[uiState]; k < first[uiState + 1]; ++k) {
        const StateEffect& x = e[k];
        MUINT8* base = GroupBase(x.uiGroup);
        // A group without storage skips its own row; the state's rows for other groups still run.
        if (base == nullptr) continue;
        // The field is reached as part of a 32-bit word, even where the member is smaller or
        // larger. For ullWrap, on this little-endian platform, that word is the low half, so
        // states 5 and 6 change bits 0 and 1 of the 64-bit value.
        MUINT32* w = reinterpret_cast<MUINT32*>(base + x.uiOffset);
        const BitField f{x.uiShift, x.uiWidth};
        // Extended state 22 shows the shift at work: with value 0x12345678 its first row stores
        // 0x1234 in usField and its second, unshifted and eight bits wide, stores 0x78 in uiByte.
        MUINT32 v = uiValue >> x.uiSourceShift;
        switch (x.uiOp) {
        case kOpNonZero: v = uiValue != 0; break;
        case kOpEquals1: v = uiValue == 1; break;
        default: break;
        }
        const MUINT32 before = *w;
        // Put replaces the field's bits and keeps the rest of the word, which other states own;
        // depth enable, stencil and scissor test, for instance, all live in uiDepthBits.
        const MUINT32 after = f.Put(before, v);
        const bool changed = after != before;
        // Leaves before the flag is raised, so an unchanged field causes no further work.
        // kOpStampIfChanged is absent from this test on purpose of its rule: its flag goes up
        // either way and just the version below depends on a change.
        if ((x.uiOp == kOpFieldIfChanged || x.uiOp == kOpEquals1) && !changed) continue;
        *w = after;
        if (x.uiFlag != kNoFlag) RaiseGroupFlag(x.uiGroup, x.uiFlag);
        // The version word sits in the same group as the field. Several rows may share one, as
        // states 57 to 59 and 210 to 212 share uiStencilVersion, so a new number says that some
        // value of the set was written, not which.
        if (x.uiVersion != kVerNone && (x.uiOp != kOpStampIfChanged || changed))
            *reinterpret_cast<MUINT32*>(base + x.uiVersionOffset) = StateGroupVersion::Next(x.uiVersion);
    }
}

// ---------------------------------------------------------------------------
// Render states

void RsContext::SetRenderState(MUINT32 uiState, MUINT32 uiValue) {
    // Numbers 256 to 511 do not set a state but lock or unlock the state 256 below them. State 300
    // with a nonzero value sets the lock of state 44: word 44 >> 5 = 1, bit 44 & 31 = 12. Zero
    // clears the lock, and 512 and above are ignored.
    if (uiState >= 256) {
        const MUINT32 s = uiState - 256;
        if (s >= 256) return;
        if (uiValue != 0)
            m_auiLockMask[s >> 5] |= 1u << (s & 31);
        else
            m_auiLockMask[s >> 5] &= ~(1u << (s & 31));
        return;
    }
    // A locked state drops the write before anything is stored, so the recorded value stays the
    // one in force and unlocking does not replay what was dropped.
    if (LockMask(uiState)) return;
    // State 1 is kept in a member of its own and takes each value given to it, without the
    // comparison below and without touching a group.
    if (uiState == 1) {
        m_uiStateOne = uiValue;
        return;
    }
    // The recorded value decides whether any work is done, so it must agree with what the groups
    // hold. CopyDefaultsBack brings the two into step; a group field changed behind this array's
    // back would make a later, needed write look redundant.
    if (m_auiRenderStates[uiState] == uiValue) return;
    m_auiRenderStates[uiState] = uiValue;
    // The value is recorded even where it has no effect: states 221 to 255 have none, and without
    // the main group there is nothing to write to.
    if (uiState > 220 || m_poMain == nullptr) return;
    if (IsSpecial(uiState))
        SpecialRenderState(uiState, uiValue);
    else
        ApplyStateEffects(uiState, uiValue, false);
}

void RsContext::SetBlendEnable(MUINT32 v) {
    // At levels up to 5 any nonzero value becomes 15, so a plain 1 gives the same byte as a value
    // with all four low bits set. Above level 5, or with no holder, the value is kept as given,
    // cut to its low byte.
    if (v != 0 && m_poHolder != nullptr && m_poHolder->Level() <= 5) v = 15;
    m_poMain->ucBlendEnable = static_cast<MUINT8>(v);
    m_poMain->ullFlags |= MainFlags::Flag(MainFlags::kBlend);
}

// Shared by states 168, 190 to 192 and 215 to 218, which give targets 0, 1 to 3 and 4 to 7. A
// uiFlag of 0 means that the target has no flag of its own, as for target 0.
void RsContext::SetWriteMask(MUINT32 uiTarget, MUINT32 v, MUINT32 uiFlag) {
    MainStateGroup& m = *m_poMain;
    m.auiWriteMask[uiTarget] = v;
    // Write masks and the plane mask of state 13 exclude each other through these two mode bits.
    // Whichever was set last wins, and both bits must change together; the losing value stays
    // stored but is no longer the selected one.
    m.uiOutputBits = MainBits::kPlaneMaskMode.Put(MainBits::kWriteMaskMode.Put(m.uiOutputBits, 1), 0);
    m.ullFlags |= MainFlags::Flag(MainFlags::kWriteMasks) | MainFlags::Flag(MainFlags::kWriteMasksB);
    if (uiFlag != 0) m.ullFlags |= MainFlags::Flag(uiFlag);
}

// Routes an old single-texture state to sampler 0. The change is marked at three levels, the
// record, the pixel group's union of sampler flags and the group's own flags, and all three are
// raised without comparing the field.
void RsContext::SetLegacySampler(const BitField& f, MUINT32 v, MUINT32 uiRecordFlag) {
    SamplerRecord& r = m_poPixel->oSamplers[0];
    r.uiPacked = f.Put(r.uiPacked, v);
    r.auiFlags[1] |= SRF::Flag(uiRecordFlag);
    m_poPixel->SamplerFlags()[1] |= SRF::Flag(uiRecordFlag);
    m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kStages);
}

void RsContext::SpecialRenderState(MUINT32 s, MUINT32 v) {
    using namespace SamplerBits;
    MainStateGroup& m = *m_poMain;
    PixelStageGroup& p = *m_poPixel;
    switch (s) {
    case 2:
        // Maps 1 to 0, 2 to 1 and every other value to 2. CopyDefaultsBack inverts it, giving 0
        // for mode 2, so a later 0 is seen as no change.
        m.uiMultisampleMode = v == 1 ? 0 : v == 2 ? 1 : 2;
        m.ullFlags |= MainFlags::Flag(MainFlags::kMultisample);
        break;
    case 3:
        SetLegacySampler(kAddressU, v, SRF::kAddress);
        SetLegacySampler(kAddressV, v, SRF::kAddress);
        break;
    case 44: SetLegacySampler(kAddressU, v, SRF::kAddress); break;
    case 45: SetLegacySampler(kAddressV, v, SRF::kAddress); break;
    case 12:
        m.uiRasterOp = v;
        // Keeps a ready-made bit for whether the operation differs from 13, written with the value
        // so that the two cannot disagree.
        m.uiOutputBits = MainBits::kNonCopy.Put(m.uiOutputBits, v != 13);
        m.ullFlags |= MainFlags::Flag(MainFlags::kRasterOp);
        break;
    case 13:
        m.uiPlaneMask = v;
        // The mirror of the step in SetWriteMask: the plane mask becomes the selected one and the
        // write masks step back.
        m.uiOutputBits = MainBits::kPlaneMaskMode.Put(MainBits::kWriteMaskMode.Put(m.uiOutputBits, 0), 1);
        m.ullFlags |= MainFlags::Flag(MainFlags::kWriteMasks) | MainFlags::Flag(MainFlags::kWriteMasksB);
        break;
    case 17: {
        // Reads the recorded state 49, so that state has to be set before this one to have a say.
        // With 49 at 4, a value of 2 gives filter 3; with 49 at 1 it gives 2. Setting 49 later
        // does not revisit the choice.
        const MUINT32 strong = m_auiRenderStates[49] > 1 ? 3 : 2;
        SetLegacySampler(kMagFilter, (v == 2 || v == 4 || v == 6) ? strong : 1, SRF::kFilters);
        break;
    }
    case 18: {
        const MUINT32 L = m_auiRenderStates[49] > 1 ? 3 : 2;
        // Each pair is the min filter and the mip filter for one value of the state, where a min
        // filter of 0 stands for L. Value 5 gives min 1 and mip 2; value 6 gives min L, which is 2
        // or 3, and mip 2. Row 0 just keeps the index equal to the value.
        static constexpr MUINT8 kMin[7][2] = {{0, 0}, {1, 0}, {0, 0}, {1, 1}, {0, 1}, {1, 2}, {0, 2}};
        // Must come before the table is read, which has rows up to 6. A value outside 1 to 6
        // leaves both filters alone, although SetRenderState has already recorded it.
        if (v < 1 || v > 6) break;
        SetLegacySampler(kMinFilter, kMin[v][0] != 0 ? kMin[v][0] : L, SRF::kFilters);
        SetLegacySampler(kMipFilter, kMin[v][1], SRF::kFilters);
        break;
    }
    case 21: {
        // Stage 1 is disabled for every value; stage 0 by the value.
        TextureStageRecord& t0 = p.oStages[0];
        TextureStageRecord& t1 = p.oStages[1];
        t1.uiOp1 = StageBits::kColourOp.Put(t1.uiOp1, 1);
        // The operations used when no case matches; args then turns false and the second arguments
        // keep what they had.
        MUINT32 colour = 2, alpha = 2;
        bool args = true;
        switch (v) {
        case 2:
        case 6:
            colour = 4;
            alpha = 27;
            break;
        case 3:
            colour = 13;
            alpha = 3;
            break;
        case 4:
            colour = 4;
            alpha = 4;
            break;
        case 8:
            colour = 7;
            alpha = 3;
            break;
        default: args = false; break;
        }
        // Both first arguments become 2 for every value. Old settings made through SetSamplerState
        // types 1, 2, 4 and 5 on this stage are therefore overwritten, and the last of the two
        // interfaces to be used wins.
        t0.uiOp1 = StageBits::kColourArg1.Put(StageBits::kColourOp.Put(t0.uiOp1, colour), 2);
        t0.uiOp2 = StageBits::kAlphaArg1.Put(StageBits::kAlphaOp.Put(t0.uiOp2, alpha), 2);
        if (args) {
            t0.uiOp1 = StageBits::kColourArg2.Put(t0.uiOp1, 0);
            t0.uiOp2 = StageBits::kAlphaArg2.Put(t0.uiOp2, 0);
        }
        t0.uiFlags |= TSF::Flag(TSF::kOperations);
        t1.uiFlags |= TSF::Flag(TSF::kOperations);
        p.StageFlags() |= TSF::Flag(TSF::kOperations);
        p.Flags() |= PixelFlags::Flag(PixelFlags::kStages);
        break;
    }
    case 27: SetBlendEnable(v); break;
    // Does all that state 27 does and also keeps the value in a field of its own, which is what
    // CopyDefaultsBack reads for this state.
    case 219:
        m.uiOutputBits = MainBits::kState219.Put(m.uiOutputBits, v);
        m.ullFlags |= MainFlags::Flag(MainFlags::kAlphaTest);
        SetBlendEnable(v);
        break;
    case 43: {
        SamplerRecord& r = p.oSamplers[0];
        r.auiBorder[0] = v;
        // Kind 0 marks the border as a single packed colour in the first word.
        // SetSamplerBorderColor uses kind 1 for four words, so the kind has to be written along
        // with the colour.
        r.uiBorderKind = 0;
        r.auiFlags[1] |= SRF::Flag(SRF::kBorderColour);
        p.SamplerFlags()[1] |= SRF::Flag(SRF::kBorderColour);
        p.Flags() |= PixelFlags::Flag(PixelFlags::kStages);
        break;
    }
    case 46: {
        SamplerRecord& r = p.oSamplers[0];
        r.uiLodBias = v;
        r.auiFlags[1] |= SRF::Flag(SRF::kLevelOfDetail);
        p.SamplerFlags()[1] |= SRF::Flag(SRF::kLevelOfDetail);
        p.Flags() |= PixelFlags::Flag(PixelFlags::kStages);
        break;
    }
    case 49: {
        SamplerRecord& r = p.oSamplers[0];
        r.uiLastWord = kMaxAnisotropy.Put(r.uiLastWord, v);
        r.auiFlags[1] |= SRF::Flag(SRF::kFilters);
        p.SamplerFlags()[1] |= SRF::Flag(SRF::kFilters);
        p.Flags() |= PixelFlags::Flag(PixelFlags::kStages);
        break;
    }
    case 47:
        m_poRaster->uiDepthBias = v;
        // The integer bias is stored as it is, but the slope bias is a quarter of it as float
        // bits: a value of 4 gives the bits of 1.0f. Both words are shared with states 195 and
        // 175, so the later write wins.
        m_poRaster->uiSlopeBias = Bits(0.25f * static_cast<float>(v));
        m_poRaster->uiFlags |= RasterFlags::Flag(RasterFlags::kDepthBias);
        // The nonzero bits summarise the two bias words for the main group and must follow them.
        // States 175 and 195 each keep one of them through a kOpNonZero row.
        m.uiDepthBits = kSlopeNonZero.Put(kBiasNonZero.Put(m.uiDepthBits, v != 0), v != 0);
        m.ullFlags |= MainFlags::Flag(MainFlags::kDepthBias);
        break;
    case 62:  // scene capture: the begin and end hooks do nothing
        break;
    case 139: {
        LightingGroup& l = *m_poLighting;
        // Unpacks bytes into red, green, blue, alpha order with alpha from the top byte.
        // 0x00FF8000 gives 1.0, about 0.502, 0 and 0.
        l.afAmbient[0] = static_cast<float>((v >> 16) & 255) / 255.0f;
        l.afAmbient[1] = static_cast<float>((v >> 8) & 255) / 255.0f;
        l.afAmbient[2] = static_cast<float>(v & 255) / 255.0f;
        l.afAmbient[3] = static_cast<float>(v >> 24) / 255.0f;
        // Tests the whole value, so a colour of black with a nonzero top byte does not count as
        // zero.
        l.uiBits = LightingBits::kAmbientZero.Put(l.uiBits, v == 0);
        l.uiFlags |= LightingFlags::Flag(LightingFlags::kAmbient);
        break;
    }
    case 152:
        m_poVertex->SetClipPlaneEnable(v);
        m_poVertex->uiFlags |= VertexFlags::Flag(VertexFlags::kClipPlanes);
        break;
    case 168: SetWriteMask(0, v, 0); break;
    case 190:
    case 191:
    // State 190 is target 1 with the first target flag and 192 is target 3 with the third. States
    // 215 to 218 continue with targets 4 to 7 and the flags after those.
    case 192: SetWriteMask(s - 189, v, MainFlags::kTargetWriteMask + (s - 190)); break;
    case 215:
    case 216:
    case 217:
    case 218: SetWriteMask(s - 211, v, MainFlags::kTargetWriteMask + 3 + (s - 215)); break;
    default:
        if (s >= 64 && s <= 95) {
            p.auiStipple[s - 64] = v;
            // All 32 rows of the pattern share one version, so loading a full pattern row by row
            // takes a new number for each row that changed.
            p.oStipple.uiVersion = StateGroupVersion::Next(kVerStipple);
            p.Flags() |= PixelFlags::Flag(PixelFlags::kStipple);
        } else if (s >= 128 && s <= 135) {
            // Each state owns four bits of ullWrap: state 130 has bits 8 to 11, and in the upper
            // half state 199 has bits 36 to 39. States 5 and 6 write bits 0 and 1, which also
            // belong to state 128.
            const MUINT32 sh = 4 * (s - 128);
            p.ullWrap = (p.ullWrap & ~(MUINT64(15) << sh)) | (MUINT64(v & 15) << sh);
            p.Flags() |= PixelFlags::Flag(PixelFlags::kWrap);
        } else if (s >= 198 && s <= 205) {
            const MUINT32 sh = 32 + 4 * (s - 198);
            p.ullWrap = (p.ullWrap & ~(MUINT64(15) << sh)) | (MUINT64(v & 15) << sh);
            p.Flags() |= PixelFlags::Flag(PixelFlags::kWrap);
        }
        break;
    }
}

void RsContext::SetExtendedState(MUINT32 uiIndex, MUINT32 uiValue) {
    // The range test has to come first, as it guards the array read beside it. Extended states
    // have no lock and no special cases: all their effects come from the table.
    if (uiIndex > 31 || m_auiExtendedStates[uiIndex] == uiValue) return;
    m_auiExtendedStates[uiIndex] = uiValue;
    if (m_poMain == nullptr) return;
    ApplyStateEffects(uiIndex, uiValue, true);
}

// Copies states 0 to 95 as recorded, 384 bytes, so the caller must supply room for 96 words.
void RsContext::CopyRenderStates(MUINT32* puiOut) const { memcpy(puiOut, m_auiRenderStates, 96 * 4); }

// The value each state's default represents, so that setting it again is
// a no-op: the first table effect's field, and the special states' rules.
void RsContext::CopyDefaultsBack() {
    // Reads one row's field back out of its group, the reverse of the write in ApplyStateEffects.
    // A missing group reads as 0.
    auto read = [this](const StateEffect& x) -> MUINT32 {
        MUINT8* base = GroupBase(x.uiGroup);
        if (base == nullptr) return 0;
        return BitField{x.uiShift, x.uiWidth}.Get(*reinterpret_cast<const MUINT32*>(base + x.uiOffset));
    };
    // Two equal index entries mean a state without rows, which has nothing to be read from. The
    // loop leaves such states and the special ones as they are.
    for (MUINT32 s = 0; s <= 220; ++s)
        if (kRenderIndex.auiFirst[s] != kRenderIndex.auiFirst[s + 1] && !IsSpecial(s))
            m_auiRenderStates[s] = read(kRenderEffects[kRenderIndex.auiFirst[s]]);
    for (MUINT32 s = 0; s < 32; ++s)
        if (kExtendedIndex.auiFirst[s] != kExtendedIndex.auiFirst[s + 1])
            m_auiExtendedStates[s] = read(kExtendedEffects[kExtendedIndex.auiFirst[s]]);
    // From here on the groups are used without null checks, so the main, pixel, raster and vertex
    // groups must exist before this is called.
    const MainStateGroup& m = *m_poMain;
    const SamplerRecord& s0 = m_poPixel->oSamplers[0];
    m_auiRenderStates[2] = m.uiMultisampleMode == 2 ? 0 : m.uiMultisampleMode + 1;
    m_auiRenderStates[3] = m_auiRenderStates[44] = SamplerBits::kAddressU.Get(s0.uiPacked);
    m_auiRenderStates[45] = SamplerBits::kAddressV.Get(s0.uiPacked);
    m_auiRenderStates[12] = m.uiRasterOp;
    m_auiRenderStates[13] = m.uiPlaneMask;
    m_auiRenderStates[17] = SamplerBits::kMagFilter.Get(s0.uiPacked);
    // Set to a fixed 1 rather than read back: one value of this state spreads over two filter
    // fields and also depends on state 49.
    m_auiRenderStates[18] = 1;
    m_auiRenderStates[27] = m.ucBlendEnable;
    m_auiRenderStates[43] = s0.auiBorder[0];
    m_auiRenderStates[46] = s0.uiLodBias;
    m_auiRenderStates[47] = m_poRaster->uiDepthBias;
    m_auiRenderStates[49] = SamplerBits::kMaxAnisotropy.Get(s0.uiLastWord);
    m_auiRenderStates[139] = 0;
    m_auiRenderStates[152] = m_poVertex->uiClipEnable;
    m_auiRenderStates[168] = m.auiWriteMask[0];
    // Undoes the numbering used by SpecialRenderState: targets 1 to 3 come back as states 190 to
    // 192 and targets 4 to 7 as 215 to 218.
    for (MUINT32 i = 1; i < 8; ++i) m_auiRenderStates[i < 4 ? 189 + i : 211 + i] = m.auiWriteMask[i];
    m_auiRenderStates[219] = MainBits::kState219.Get(m.uiOutputBits);
    for (MUINT32 i = 0; i < 32; ++i) m_auiRenderStates[64 + i] = m_poPixel->auiStipple[i];
    // Splits the 64-bit wrap word into its sixteen groups of four bits, the low eight here and the
    // high eight on the next line.
    for (MUINT32 i = 0; i < 8; ++i) m_auiRenderStates[128 + i] = MUINT32(m_poPixel->ullWrap >> (4 * i)) & 15;
    for (MUINT32 i = 0; i < 8; ++i) m_auiRenderStates[198 + i] = MUINT32(m_poPixel->ullWrap >> (32 + 4 * i)) & 15;
    // The spare sampler records.
    for (MUINT32 i = 28; i < 32 && i < m_poPixel->oSamplers.Size(); ++i) {
        // Record 28 has its own setting, 29 and 30 share one and 31 has a third. The loop's size
        // test lets a shorter sampler array go without them.
        if (i == 28)
            m_poPixel->oSamplers[i].InitSpare(1, 1, 0);
        else if (i < 31)
            m_poPixel->oSamplers[i].InitSpare(3, 2, 2);
        else
            m_poPixel->oSamplers[i].InitSpare(4, 1, 0);
    }
    if (m_poVertex->oSamplers.Size() > 16) m_poVertex->oSamplers[16].InitSpare(4, 1, 0);
}

// ---------------------------------------------------------------------------
// Sampler and texture-stage states

SamplerRecord* RsContext::SamplerOf(MUINT32 uiSampler, bool* pbVertex) const {
    *pbVertex = false;
    if (m_poPixel == nullptr) return nullptr;
    // Translates the outer sampler number to a record: low numbers are pixel samplers, a separate
    // range starting at kFirstVertexSampler maps to vertex records from 0, and anything else gives
    // null, which callers must test.
    if (uiSampler < kPixelSamplers) return &m_poPixel->oSamplers[uiSampler];
    if (uiSampler >= kFirstVertexSampler && uiSampler < kFirstVertexSampler + kVertexSamplers) {
        *pbVertex = true;
        return &m_poVertex->oSamplers[uiSampler - kFirstVertexSampler];
    }
    return nullptr;
}

// Merges the record's pending flags into its group, so that a reader can tell from the group which
// kinds of change to look for. It merges all that is pending, not just the latest change, and
// raises the group's sampler flag even if the record was left unchanged.
void RsContext::AccumulateSampler(SamplerRecord& r, bool bVertex) {
    if (bVertex) {
        m_poVertex->auiSamplerFlags[0] |= r.auiFlags[0];
        m_poVertex->auiSamplerFlags[1] |= r.auiFlags[1];
        m_poVertex->uiFlags |= VertexFlags::Flag(VertexFlags::kSamplers);
    } else {
        m_poPixel->SamplerFlags()[0] |= r.auiFlags[0];
        m_poPixel->SamplerFlags()[1] |= r.auiFlags[1];
        m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kSamplers);
    }
}

void RsContext::SetSamplerState(MUINT32 uiSampler, MUINT32 uiType, MUINT32 uiValue) {
    if (m_poPixel == nullptr) return;
    if (uiSampler >= kFirstVertexSampler && uiSampler < kFirstVertexSampler + kVertexSamplers) {
        WriteVertexSamplerState(uiSampler - kFirstVertexSampler, uiType, uiValue);
        return;
    }
    if (uiSampler >= kPixelSamplers) return;
    PixelStageGroup& p = *m_poPixel;
    TextureStageRecord& t = p.oStages[uiSampler];
    using namespace StageBits;
    // Compares against the value cut to the field's width. Without the cut, a value with extra
    // high bits would never match the stored field and would raise the flag on every call.
    auto field = [&t](MUINT32& w, const BitField& f, MUINT32 v) {
        if (f.Get(w) == (v & f.Ones())) return;
        w = f.Put(w, v);
        t.uiFlags |= TSF::Flag(TSF::kOperations);
    };
    // The value is a float passed as its bit pattern. Setting a NaN counts as a change each time,
    // whereas going from 0.0 to -0.0 does not and leaves the old sign in place.
    auto real = [&t](float& dst, MUINT32 v) {
        if (!FloatChanged(dst, Float(v))) return;
        dst = Float(v);
        t.uiVersion = StateGroupVersion::Next(kVerStageConstant);
        t.uiFlags |= TSF::Flag(TSF::kBump);
    };
    switch (uiType) {
    case 1: field(t.uiOp1, kColourOp, uiValue); break;
    case 2: field(t.uiOp1, kColourArg1, uiValue); break;
    case 3: field(t.uiOp1, kColourArg2, uiValue); break;
    case 4: field(t.uiOp2, kAlphaOp, uiValue); break;
    case 5: field(t.uiOp2, kAlphaArg1, uiValue); break;
    case 6: field(t.uiOp2, kAlphaArg2, uiValue); break;
    case 26: field(t.uiOp1, kColourArg0, uiValue); break;
    case 27: field(t.uiOp2, kAlphaArg0, uiValue); break;
    case 28: field(t.uiOp1, kResultArg, uiValue); break;
    case 7: real(t.afBump[0], uiValue); break;
    // Types 8 and 9 go to elements 2 and 1, so the middle pair is stored swapped.
    // CaptureStageState applies the same swap when it reads them.
    case 8: real(t.afBump[2], uiValue); break;
    case 9: real(t.afBump[1], uiValue); break;
    case 10: real(t.afBump[3], uiValue); break;
    case 22: real(t.fLuminanceScale, uiValue); break;
    case 23: real(t.fLuminanceOffset, uiValue); break;
    case 11: {
        // One value carries two settings: the low three bits are the coordinate index, kept in the
        // group-wide word, and bits 16 to 18 are the generation mode, kept in the stage. 0x20001
        // gives index 1 and mode 2.
        SetTexCoordIndex(uiSampler, uiValue);
        const MUINT32 gen = (uiValue >> 16) & 7;
        if (kGenMode.Get(t.uiTexCoord) != gen) {
            t.uiTexCoord = kGenMode.Put(t.uiTexCoord, gen);
            t.uiFlags |= TSF::Flag(TSF::kTexCoord);
        }
        break;
    }
    case 24: {
        // The low three bits are the count and bit 8 is the projection switch, so 0x103 means
        // count 3, projected. Each is compared by itself, so changing one leaves the other alone.
        const MUINT32 count = uiValue & 7, proj = (uiValue & 0x100) != 0;
        if (kTransformCount.Get(t.uiTexCoord) != count) {
            t.uiTexCoord = kTransformCount.Put(t.uiTexCoord, count);
            t.uiFlags |= TSF::Flag(TSF::kTexCoord);
        }
        if (kProjected.Get(t.uiTexCoord) != proj) {
            t.uiTexCoord = kProjected.Put(t.uiTexCoord, proj);
            t.uiFlags |= TSF::Flag(TSF::kTexCoord);
        }
        break;
    }
    case 32:
        // Bytes are taken as alpha, red, green, blue from the top down and stored with alpha last.
        // Unlike the bump values there is no comparison, so each call takes a new version.
        t.afConstant[0] = static_cast<float>((uiValue >> 16) & 255) / 255.0f;
        t.afConstant[1] = static_cast<float>((uiValue >> 8) & 255) / 255.0f;
        t.afConstant[2] = static_cast<float>(uiValue & 255) / 255.0f;
        t.afConstant[3] = static_cast<float>(uiValue >> 24) / 255.0f;
        t.uiVersion = StateGroupVersion::Next(kVerStageConstant);
        t.uiFlags |= TSF::Flag(TSF::kConstant);
        p.StageFlags() |= TSF::Flag(TSF::kConstant);
        break;
    // Types that are not stage settings belong to the sampler record of the same number. That path
    // merges its own flags, and the stage flags below are merged as well.
    default: WritePixelSamplerState(uiSampler, uiType, uiValue); break;
    }
    p.StageFlags() |= t.uiFlags;
    p.Flags() |= PixelFlags::Flag(PixelFlags::kStages);
}

// The index of stage s in the 64-bit index word: 3 bits at 3s; the stages
// whose field does not fit the word (21 and above) keep none.
void RsContext::SetTexCoordIndex(MUINT32 s, MUINT32 v) {
    if (s >= 21) return;
    PixelStageGroup& p = *m_poPixel;
    const MUINT32 sh = 3 * s;
    // Swaps the stage's three bits in a copy first, so the comparison that follows can tell
    // whether anything changed. Stage 2 with value 5 clears bits 6 to 8 and puts 5 << 6 = 320
    // there.
    const MUINT64 idx = (p.ullTexCoordIndex & ~(MUINT64(7) << sh)) | (MUINT64(v & 7) << sh);
    if (idx == p.ullTexCoordIndex) return;
    p.ullTexCoordIndex = idx;
    p.Flags() |= PixelFlags::Flag(PixelFlags::kTexCoordIndex);
}

void RsContext::WritePixelSamplerState(MUINT32 uiSampler, MUINT32 uiType, MUINT32 uiValue) {
    if (m_poPixel == nullptr || uiSampler >= kPixelSamplers) return;
    WriteSamplerState(m_poPixel->oSamplers[uiSampler], uiType, uiValue, false);
}

void RsContext::WriteVertexSamplerState(MUINT32 uiSampler, MUINT32 uiType, MUINT32 uiValue) {
    if (m_poVertex == nullptr || uiSampler >= m_poVertex->oSamplers.Size()) return;
    // Types 11, 12, 21, 33 and 34 are not handled for vertex samplers.
    if (uiType == 11 || uiType == 12 || uiType == 21 || uiType == 33 || uiType == 34) return;
    WriteSamplerState(m_poVertex->oSamplers[uiSampler], uiType, uiValue, true);
}

void RsContext::WriteSamplerState(SamplerRecord& r, MUINT32 uiType, MUINT32 v, bool bVertex) {
    using namespace SamplerBits;
    MUINT32& f = r.auiFlags[1];
    // Writes one field of the packed word and raises the given flags when the field's own bits
    // change. The lambda below does the same for the last word, which holds a different set of
    // fields.
    auto packed = [&](const BitField& b, MUINT32 flags) {
        if (b.Get(r.uiPacked) == (v & b.Ones())) return;
        r.uiPacked = b.Put(r.uiPacked, v);
        f |= flags;
    };
    auto last = [&](const BitField& b, MUINT32 x, MUINT32 flags) {
        if (b.Get(r.uiLastWord) == (x & b.Ones())) return;
        r.uiLastWord = b.Put(r.uiLastWord, x);
        f |= flags;
    };
    switch (uiType) {
    case 11:
        // Finds the sampler number from the record's position, which is valid just for records
        // inside the pixel group's array; hence the bVertex test. SetSamplerState handles type 11
        // itself, so this serves direct calls to WritePixelSamplerState.
        if (!bVertex) SetTexCoordIndex(static_cast<MUINT32>(&r - &m_poPixel->oSamplers[0]), v);
        break;
    case 12:
        // Sets two address fields at once and skips the write if both already hold the value. The
        // comparison uses the uncut value, so one above 7 is written again each time.
        if (!(kAddressU.Get(r.uiPacked) == v && kAddressV.Get(r.uiPacked) == v)) {
            r.uiPacked = kAddressV.Put(kAddressU.Put(r.uiPacked, v & 7), v & 7);
            f |= SRF::Flag(SRF::kAddress);
        }
        break;
    case 13: packed(kAddressU, SRF::Flag(SRF::kAddress)); break;
    case 14: packed(kAddressV, SRF::Flag(SRF::kAddress)); break;
    case 25: packed(kAddressW, SRF::Flag(SRF::kAddress)); break;
    case 15:
        // Compares the kind as well as the colour: after SetSamplerBorderColor the first word
        // might happen to equal v while the border is still of the four-word kind.
        if (!(r.uiBorderKind == 0 && r.auiBorder[0] == v)) {
            r.uiBorderKind = 0;
            r.auiBorder[0] = v;
            f |= SRF::Flag(SRF::kBorderColour);
        }
        break;
    case 16: packed(kMagFilter, SRF::Flag(SRF::kFilters)); break;
    case 17: packed(kMinFilter, SRF::Flag(SRF::kFilters)); break;
    case 18: packed(kMipFilter, SRF::Flag(SRF::kFilters)); break;
    case 19:
        // Compared as floats but stored as raw bits. The separate version lets a change in level
        // of detail be told from other sampler changes; type 20 takes its number from the same
        // counter.
        if (FloatChanged(Float(r.uiLodBias), Float(v))) {
            r.uiLodBias = v;
            r.uiLodVersion = StateGroupVersion::Next(kVerSamplerLod);
            f |= SRF::Flag(SRF::kLevelOfDetail);
        }
        break;
    case 20:
        if (r.uiMaxMipLevel != v) {
            r.uiMaxMipLevel = v;
            r.uiLodVersion = StateGroupVersion::Next(kVerSamplerLod);
            f |= SRF::Flag(SRF::kLevelOfDetail);
        }
        break;
    case 21: last(kMaxAnisotropy, v, SRF::Flag(SRF::kFilters)); break;
    case 29: last(kSrgb, v, SRF::Flag(SRF::kFilters)); break;
    case 33:
        // Types 33 and 34 share kBorder and uiElementValue. A nonzero 33 clears the bit and sets
        // the value to all ones, 34 sets the bit and stores its value, and a zero 33 does nothing.
        if (v != 0 && !(kBorder.Get(r.uiPacked) == 0 && r.uiElementValue == 0xFFFFFFFFu)) {
            r.uiPacked = kBorder.Put(r.uiPacked, 0);
            r.uiElementValue = 0xFFFFFFFFu;
            f |= SRF::Flag(SRF::kBorderFlag);
        }
        break;
    case 34:
        if (!(kBorder.Get(r.uiPacked) == 1 && r.uiElementValue == v)) {
            r.uiPacked = kBorder.Put(r.uiPacked, 1);
            r.uiElementValue = v;
            f |= SRF::Flag(SRF::kBorderFlag);
        }
        break;
    case 35: last(kType35, v, SRF::Flag(SRF::kLevelOfDetail)); break;
    case 36: last(kType36, v, SRF::Flag(SRF::kFilters) | SRF::Flag(SRF::kLevelOfDetail)); break;
    case 37:
        last(kType37NonZero, v != 0, SRF::Flag(SRF::kFilters) | SRF::Flag(SRF::kLevelOfDetail));
        if (v != 0) {
            // The value packs two numbers: 0x85 has 5 in its low six bits and 2 in the two bits
            // above. A value of 0 clears the nonzero bit alone and leaves both stored numbers as
            // they were.
            const MUINT8 low = static_cast<MUINT8>(v & 0x3F), top = static_cast<MUINT8>((v >> 6) & 3);
            if (r.ucSmallA != low) {
                r.ucSmallA = low;
                f |= SRF::Flag(SRF::kFilters) | SRF::Flag(SRF::kLevelOfDetail);
            }
            last(kType37LowNonZero, low != 0, SRF::Flag(SRF::kFilters) | SRF::Flag(SRF::kLevelOfDetail));
            if (r.ucSmallB != top) {
                r.ucSmallB = top;
                f |= SRF::Flag(SRF::kLevelOfDetail);
            }
        }
        break;
    default: break;
    }
    // Reached after each type, including unknown ones and writes that changed nothing.
    AccumulateSampler(r, bVertex);
}

void RsContext::SetSamplerBorderColor(MUINT32 uiSampler, const MUINT32* puiColour) {
    bool bVertex = false;
    SamplerRecord* r = SamplerOf(uiSampler, &bVertex);
    if (r == nullptr) return;
    // The kind is tested first, because with kind 0 the last three words do not describe the
    // current colour. puiColour must point to four readable words.
    if (r->uiBorderKind == 1 && memcmp(r->auiBorder, puiColour, 16) == 0) return;
    memcpy(r->auiBorder, puiColour, 16);
    r->uiBorderKind = 1;
    r->auiFlags[1] |= SRF::Flag(SRF::kBorderColour);
    AccumulateSampler(*r, bVertex);
}

void RsContext::SetSamplerParameter(MUINT32 uiSampler, MUINT32 uiParameter, MUINT32 v) {
    using namespace SamplerBits;
    if (uiParameter > 14) return;
    bool bVertex = false;
    SamplerRecord* r = SamplerOf(uiSampler, &bVertex);
    if (r == nullptr) return;
    MUINT32& f = r->auiFlags[1];
    // Parameters 0 to 4 are four-bit fields of the texture stage, not of the sampler, so they
    // exist for pixel samplers alone. uiSampler can index the stages here because SamplerOf has
    // already checked its range.
    if (!bVertex && uiParameter <= 4) {
        TextureStageRecord& t = m_poPixel->oStages[uiSampler];
        const BitField& b = StageBits::kParam[uiParameter];
        if (b.Get(t.uiTexCoord) != (v & 15)) {
            t.uiTexCoord = b.Put(t.uiTexCoord, v & 15);
            t.uiFlags |= TSF::Flag(TSF::kTexCoord);
        }
    }
    // Skips the store when the value is the same and the level-of-detail flag is already pending.
    // With the flag clear, even an equal value is stored, stamped and flagged.
    auto lod = [&](bool bSame, auto store) {
        if (bSame && (f & SRF::Flag(SRF::kLevelOfDetail))) return;
        store();
        r->uiLodVersion = StateGroupVersion::Next(kVerSamplerLod);
        f |= SRF::Flag(SRF::kLevelOfDetail);
    };
    auto last = [&](const BitField& b, MUINT32 x, MUINT32 flags) {
        if (b.Get(r->uiLastWord) == (x & b.Ones())) return;
        r->uiLastWord = b.Put(r->uiLastWord, x);
        f |= flags;
    };
    switch (uiParameter) {
    case 5: lod(r->uiParam5 == v, [&] { r->uiParam5 = v; }); break;
    case 6: lod(!FloatChanged(r->fParam6, Float(v)), [&] { r->fParam6 = Float(v); }); break;
    case 7: lod(!FloatChanged(r->fParam7, Float(v)), [&] { r->fParam7 = Float(v); }); break;
    case 8: {
        const float fv = Float(v);
        // Turns a float into an integer from 0 to 31, dropping the fraction: 4.7 gives 4, 100.0
        // gives 31, and negative values and NaN give 0. The tests come before the cast because
        // converting a NaN or an out-of-range float to an integer is undefined.
        const MUINT32 a = fv != fv ? 0 : fv <= 0.0f ? 0 : fv >= 31.0f ? 31 : static_cast<MUINT32>(fv);
        last(kMaxAnisotropy, a, SRF::Flag(SRF::kFilters));
        break;
    }
    case 9: last(kParam9, v, SRF::Flag(SRF::kParams)); break;
    case 10: last(kParam10, v, SRF::Flag(SRF::kParams)); break;
    case 11:
        if (kParam11.Get(r->uiPacked) != (v & 1)) {
            r->uiPacked = kParam11.Put(r->uiPacked, v);
            f |= SRF::Flag(SRF::kParams);
        }
        break;
    case 12:
        if (kParam12.Get(r->uiPacked) != (v & 15)) {
            r->uiPacked = kParam12.Put(r->uiPacked, v);
            f |= SRF::Flag(SRF::kParams);
        }
        break;
    case 13: last(kParam13, v, SRF::Flag(SRF::kParam13)); break;
    default: break;
    }
    // The stage flags are merged for pixel samplers whichever parameter was set, since the stage
    // may hold pending changes from the block above.
    if (!bVertex) {
        TextureStageRecord& t = m_poPixel->oStages[uiSampler];
        m_poPixel->StageFlags() |= t.uiFlags;
        m_poPixel->Flags() |= PixelFlags::Flag(PixelFlags::kStages);
    }
    AccumulateSampler(*r, bVertex);
}

// ---------------------------------------------------------------------------
// Capture

// The words of a state-block record a sampler's state gives, and the
// coordinate-index word of stage n.
void RsContext::CaptureSamplerWords(MUINT32 n, const SamplerRecord& r, MUINT32* rec) const {
    using namespace SamplerBits;
    // Rebuilds the value SetSamplerState takes for type 11, with the index in the low bits and the
    // generation mode from bit 16. The other words are likewise stored at the number of their
    // type.
    rec[11] = (n < 21 ? MUINT32((m_poPixel->ullTexCoordIndex >> (3 * n)) & 7) : 0) |
              StageBits::kGenMode.Get(m_poPixel->oStages[n].uiTexCoord) << 16;
    rec[13] = kAddressU.Get(r.uiPacked);
    rec[14] = kAddressV.Get(r.uiPacked);
    rec[25] = kAddressW.Get(r.uiPacked);
    // Records the first border word whatever the border kind is.
    rec[15] = r.auiBorder[0];
    rec[16] = kMagFilter.Get(r.uiPacked);
    rec[17] = kMinFilter.Get(r.uiPacked);
    rec[18] = kMipFilter.Get(r.uiPacked);
    rec[19] = r.uiLodBias;
    rec[20] = r.uiMaxMipLevel;
    rec[29] = kSrgb.Get(r.uiLastWord);
}

void RsContext::CaptureStageState(MUINT32 n, MUINT32* rec, RsDrawResource** ppoTexture) const {
    using namespace SamplerBits;
    using namespace StageBits;
    // On this early return neither rec nor the texture pointer is written, so the caller must have
    // set them beforehand. Otherwise rec needs at least 35 words, and words 0, 30 and 31 are left
    // untouched.
    if (m_poPixel == nullptr || n >= kPixelSamplers) return;
    const TextureStageRecord& t = m_poPixel->oStages[n];
    const SamplerRecord& r = m_poPixel->oSamplers[n];
    rec[1] = kColourOp.Get(t.uiOp1);
    rec[2] = kColourArg1.Get(t.uiOp1);
    rec[3] = kColourArg2.Get(t.uiOp1);
    rec[4] = kAlphaOp.Get(t.uiOp2);
    rec[5] = kAlphaArg1.Get(t.uiOp2);
    rec[6] = kAlphaArg2.Get(t.uiOp2);
    rec[26] = kColourArg0.Get(t.uiOp1);
    rec[27] = kAlphaArg0.Get(t.uiOp2);
    rec[28] = kResultArg.Get(t.uiOp1);
    rec[7] = Bits(t.afBump[0]);
    rec[8] = Bits(t.afBump[2]);
    rec[9] = Bits(t.afBump[1]);
    rec[10] = Bits(t.afBump[3]);
    CaptureSamplerWords(n, r, rec);
    // Type 12 sets both addresses at once, so one word has to stand for two fields; the U address
    // is used. It must follow CaptureSamplerWords, which fills word 13.
    rec[12] = rec[13];
    rec[21] = kMaxAnisotropy.Get(r.uiLastWord);
    rec[22] = Bits(t.fLuminanceScale);
    rec[23] = Bits(t.fLuminanceOffset);
    rec[24] = kTransformCount.Get(t.uiTexCoord) | (kProjected.Get(t.uiTexCoord) ? 0x100 : 0);
    // Scales to 0 to 255, drops the fraction and keeps the low byte, so a component outside 0 to 1
    // wraps instead of being clamped. The components are then packed with alpha on top, as type 32
    // expects them.
    auto byte = [](float c) { return static_cast<MUINT32>(static_cast<MINT32>(c * 255.0f)) & 255; };
    rec[32] =
        byte(t.afConstant[3]) << 24 | byte(t.afConstant[0]) << 16 | byte(t.afConstant[1]) << 8 | byte(t.afConstant[2]);
    // Inverts the bit, because type 33 is the one that clears it: a clear bit is recorded as 1.
    rec[33] = kBorder.Get(r.uiPacked) == 0 ? 1 : 0;
    rec[34] = r.uiElementValue;
    if (ppoTexture != nullptr) *ppoTexture = r.poTexture;
}

void RsContext::CaptureVertexSamplerState(MUINT32 n, MUINT32* rec, RsDrawResource** ppoTexture) const {
    using namespace SamplerBits;
    // n counts from 0 within the vertex samplers, not from kFirstVertexSampler. The record gets
    // just the words shared with pixel samplers; those of stage operations, anisotropy and types
    // 33 and 34 are not written.
    if (m_poVertex == nullptr || n >= kVertexSamplers) return;
    const SamplerRecord& r = m_poVertex->oSamplers[n];
    CaptureSamplerWords(n, r, rec);
    if (ppoTexture != nullptr) *ppoTexture = r.poTexture;
}
