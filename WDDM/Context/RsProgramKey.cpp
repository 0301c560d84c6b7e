// The sub-keys of the program key and the combined key.
#include "WDDM/Context/RsProgramKey.h"

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "shader/fixed/FixedFragmentState.h"
#include "shader/pipeline/PipelineShaderState.h"
#include "shader/program/ShaderStore.h"
#include "shader/program/StageVariantKeys.h"

namespace {

// Reduces the pipeline's state groups to one CRC register per sub-key and folds those registers
// into the combined program key. The main, pixel, vertex, lighting and raster steps first test
// their group's change flags and keep the register of the last call when no relevant flag is set;
// fog is recomputed on each call. The flags are only read here, so they must still be set when the
// key is computed. Besides its register, the pixel and vertex work writes the masks of stages and
// samplers in use back into the state groups. State that cannot matter is fed as zero or left out,
// so that equal programs get equal keys.
constexpr MUINT32 Mask(std::initializer_list<MUINT32> bits) {
    MUINT32 m = 0;
    for (MUINT32 b : bits) m |= 1u << b;
    return m;
}
// The cast to 64 bits comes before the shift because the main group's flags go past bit 31; the
// set checked below reaches bit 38.
constexpr MUINT64 Mask64(std::initializer_list<MUINT32> bits) {
    MUINT64 m = 0;
    for (MUINT32 b : bits) m |= MUINT64(1) << b;
    return m;
}

// The change flags each sub-key depends on.
namespace MF = MainFlags;
// Flags 3-9 are the write masks of targets 1 to 7; 31 is marked with the set.
constexpr MUINT64 kMainFlags =
    Mask64({MF::kRenderTarget, MF::kWriteMasks, MF::kWriteMasksB, MF::kMultisample, MF::kAlphaTest, MF::kBlend,
            MF::kSrgbWrite, MF::kDepthSurface, MF::kDepth, MF::kStencil, MF::kExtended7, MF::kExtended8, MF::kRasterOp,
            MF::kExtended23, MF::kExtended5, MF::kPixelShader, MF::kDepthBias}) |
    Mask64({3, 4, 5, 6, 7, 8, 9, 31});
// Pins the numeric value, so an enumerator that moves to another bit stops the build here. A flag
// missing from this set would let ComputeMainKey keep an old register after that state changed.
static_assert(kMainFlags == 0x66F03577FDull, "the main sub-key's flags");
namespace VF = VertexFlags;
namespace PF = PixelFlags;
namespace LF = LightingFlags;
namespace RF = RasterFlags;
constexpr MUINT32 kVertexFlags =
    Mask({VF::kProgram, VF::kShader, VF::kBoolConstants, VF::kIntConstants, VF::kBlend, VF::kClipPlanes, VF::kFlagA,
          VF::kDepthEnable, VF::kGroupFlag, VF::kFlagC, VF::kFlagB});
static_assert(kVertexFlags == 0x9E1E03, "the vertex sub-key's flags");
// Tested against word 1 of the vertex group's sampler flags, apart from the group's own flag word.
constexpr MUINT32 kVertexSamplerFlags = Mask({0, 3});
constexpr MUINT32 kPixelFlags =
    Mask({PF::kShader, PF::kBoolConstants, PF::kIntConstants, PF::kTexCoordIndex, PF::kFlat, PF::kSpecular, PF::kWrap,
          PF::kFlagA, PF::kFlagB, PF::kExtended6, PF::kExtended10, PF::kExtended27, PF::kExtended28, PF::kShaderObject,
          PF::kExtended30, PF::kExtended31});
static_assert(kPixelFlags == 0x3F3803CD, "the pixel sub-key's flags");
constexpr MUINT32 kPixelStageFlags = Mask({0, 2});
// Tested against word 1 of the sampler flags. A change to samplers or stages alone is enough to
// recompute the pixel sub-key, even when kPixelFlags finds nothing.
constexpr MUINT32 kPixelSamplerFlags = Mask({0, 3, 5, 7, 8});
// Every lighting flag up to the materials (extended state 5 is not in the key).
constexpr MUINT32 kLightingFlags = LF::Flag(LF::kMaterials + 1) - 1;
static_assert(kLightingFlags == 0x3FF);
constexpr MUINT32 kRasterFlags = Mask({RF::kPrimitiveType, RF::kFill, RF::kShade, RF::kLastPixel, RF::kSprite,
                                       RF::kExtended26, RF::kPointScale, RF::kLineWidth, RF::kExtended21});
static_assert(kRasterFlags == 0x82E2B, "the raster sub-key's flags");

// Moves one bit of a word to another position: Bit(0x20, 5, 7) gives 0x80. The widening comes
// before the left shift, so targets above 31, such as 44, work.
MUINT64 Bit(MUINT32 word, MUINT32 from, MUINT32 to) { return MUINT64((word >> from) & 1) << to; }

// The register over a shader's dependent constants: the two dependency
// masks, the packed integer words and the boolean bytes they select.
Crc32 DependentConstants(const MUINT32* puiMasks, const MUINT32* puiPackedInt, const MUINT32* puiBool) {
    // The masks go in before the values, so the register also tells which constants were selected.
    // With masks 0x5 and 0x2 it takes integer words 0 and 2 and boolean 1. An absent array feeds
    // zeros, which keeps the number of values fed dependent on the masks alone.
    Crc32 r;
    r.Add(puiMasks[0]);
    r.Add(puiMasks[1]);
    for (MUINT32 i = 0; i < 16; ++i)
        if (puiMasks[0] & (1u << i)) r.Add(puiPackedInt != nullptr ? puiPackedInt[i] : 0u);
    for (MUINT32 i = 0; i < 16; ++i)
        if (puiMasks[1] & (1u << i)) FeedFlag(r, puiBool != nullptr ? puiBool[i] : 0);
    return r;
}

// The counts a loop of whole programs is written out for (component 0 of
// the integer constant each loop runs on): a pipeline holds the copies of
// one set of counts, and other counts find or build their own.
void FeedLoopCounts(Crc32& c, const HwProgramSet& s, const MINT32 (*paiInt)[4]) {
    constexpr MUINT32 kIntRegisters = 16;
    for (MUINT32 i = 0; i < s.m_usCount && s.m_pPrograms != nullptr; ++i) {
        const HwProgram& p = s.m_pPrograms[i];
        // Programs with a zero here have no count to feed. For the others the side-list value is
        // the index of the integer constant; an index of 16 or more, or an absent constant array,
        // feeds 0 instead of reading out of range.
        if (p.m_usReserved == 0) continue;
        const bool known = paiInt != nullptr && p.m_ucSideListFlag < kIntRegisters;
        c.Add(known ? static_cast<MUINT32>(paiInt[p.m_ucSideListFlag][0]) : 0u);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Sampler key

MUINT64 PackSamplerKey(const SamplerRecord& r, MUINT32 bSelector, MUINT32 bCap1, MUINT32 bCap2) {
    RsDrawResource* t = r.poTexture;
    // An empty sampler packs to 0, whatever filter or address state is left in its record.
    if (t == nullptr) return 0;
    const MUINT8* d = t->GetSamplingDescriptor();
    const MUINT32 d0 = d[0], d1 = d[1], d2 = d[2];
    MUINT64 k = d0 & 0x1F;
    // The texture's packed-colour answer counts only if the caller selects it; otherwise bit 6
    // stays 0 and such textures are not told apart here.
    if (bSelector) k |= MUINT64(t->IsPackedColour() ? 1 : 0) << 6;
    k |= Bit(d0, 5, 7);
    const MUINT32 p = r.uiPacked;
    using namespace SamplerBits;
    // Bit 11 is set only when both filters hold 8; one alone leaves it clear.
    if (kMagFilter.Get(p) == 8 && kMinFilter.Get(p) == 8) k |= MUINT64(1) << 11;
    if (bCap1) k |= Bit(d0, 6, 12);
    if (bCap2) k |= Bit(d0, 7, 13);
    // The low four bits of d1 are dropped when d0 has bit 6 or 7 set without the matching
    // capability. With d0 = 0x40 and bCap1 = 0, bits 12 and 14-17 all stay 0; with neither bit set
    // in d0 they are kept whatever the capabilities.
    if ((bCap1 || !(d0 & 0x40)) && (bCap2 || !(d0 & 0x80))) k |= MUINT64(d1 & 15) << 14;
    k |= Bit(d1, 4, 18);
    // The count value is read once; above 3 a second answer is stored.
    MUINT32 count = t->GetCountValue();
    // Counts up to 3 are keyed alike: 1 and 3 both give 3, while 5 stays 5.
    if (count > 3)
        count = t->GetCountValue();
    else
        count = 3;
    // Ten bits fill positions 19-28; the mask keeps a larger count from running into the field at
    // bit 29.
    k |= MUINT64(count & 0x3FF) << 19;
    k |= MUINT64((d1 >> 5) & 7) << 29;
    k |= MUINT64(d2 & 1) << 32;
    const MUINT32 flags = kFlagByte.Get(r.uiLastWord);
    // These sampler parameters enter the key only under flag bit 3. Without it, changing them
    // leaves the packed value as it was, so no further pipeline is asked for.
    if (flags & (1u << 3)) {
        k |= MUINT64(kParam12.Get(p)) << 34;
        k |= MUINT64(t->GetFormatCode() == 45 ? 1 : 0) << 38;
        k |= MUINT64((p >> 19) & 3) << 39;
        k |= Bit(p, 15, 41) | Bit(p, 16, 42) | Bit(p, 23, 43) | Bit(p, 24, 44);
    }
    if (flags & (1u << 4)) {
        k |= MUINT64(1) << 45;
        // The nine low bits of the packed word land in bits 47-55, and bit 45 records that they
        // are present, so an all-zero field differs from an unused one.
        k |= MUINT64(p & 0x1FF) << 47;
    }
    return k;
}

MBOOL ComputeSamplerKey(const SamplerRecord& r, Crc32* poKeyOut, MUINT32 bSelector, MUINT32 bCap1, MUINT32 bCap2) {
    Crc32 c;
    // The selector is fed on its own as well, because the packed value shows it only for a
    // packed-colour texture.
    FeedFlag(c, bSelector);
    c.Add(PackSamplerKey(r, bSelector, bCap1, bCap2));
    const MUINT16 kind = r.poTexture != nullptr ? static_cast<MUINT16>(r.poTexture->GetTextureKind() & 0xFF) : 0;
    c.Add(kind);
    // As with the packed value and the kind, the last word counts as 0 while no texture is bound.
    c.Add(r.poTexture != nullptr ? (r.uiLastWord & 0xFFFF) : 0u);
    *poKeyOut = c;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Pixel stage

MBOOL ComputePixelStageKey(PixelStageGroup& g, Crc32* poKeyOut, ShaderStore* poStore, MUINT32 bAlternateRefused) {
    using namespace PixelBits;
    // With nothing relevant changed, both the caller's register and the active masks in the group
    // keep their values from the last computation.
    if (!(g.Flags() & kPixelFlags) && !(g.StageFlags() & kPixelStageFlags) &&
        !(g.SamplerFlags()[1] & kPixelSamplerFlags))
        return MTRUE;
    // The caller's register is emptied first, so a failed shader lookup below does not leave the
    // key of the previous shader in place.
    Crc32 c;
    *poKeyOut = c;
    FeedFlag(c, kSpecular.Get(g.uiModeBits));
    FeedFlag(c, kFlat.Get(g.uiModeBits));
    c.Add(g.ullWrap);
    for (const BitField& f :
         {kFlagA, kFlagB, kExt29Bit1, kExt29Bit0, kExtended6, kExtended10, kExtended30, kExtended31})
        FeedFlag(c, f.Get(g.uiPixelFlags));
    c.Add(g.uiPixelShaderObject);
    const bool bShader = g.uiPixelShader != 0;
    if (bShader) {
        bool found = false;
        NotifierC* o = poStore != nullptr ? poStore->FindPixelShader(g.uiPixelShader, &found) : nullptr;
        // A shader handle that the store cannot resolve, or one without a program set, fails the
        // key; ComputeProgramKey passes this on as MFALSE.
        if (o == nullptr) return MFALSE;
        if (o->poSet == nullptr) return MFALSE;
        // The object's address stands for the shader's identity, so the resulting keys have
        // meaning only within the running process.
        c.Add(reinterpret_cast<uintptr_t>(o));
        // The dependency masks and the way the active masks are gathered have to come from the
        // same choice. The alternate pair is taken only if the program matches the group's state
        // and the main state, through bAlternateRefused, does not rule it out.
        const bool alternate = PixelProgramMatches(*o, g) && bAlternateRefused == 0;
        const MUINT32* masks = alternate ? o->auiAlternateMasks : o->auiPrimaryMasks;
        if (alternate)
            o->poSet->GatherUsage(&g.uiActiveStages, &g.uiActiveSamplers, 1);
        else
            o->poSet->GetBindingMasks(&g.uiActiveStages, &g.uiActiveSamplers);
        FeedSubKey(c, DependentConstants(masks, g.puiPackedInt, g.puiBool));
        FeedLoopCounts(c, *o->poSet, g.paiInt);
    } else {
        c.Add(0u);
        MUINT32 mask;
        if (g.uiExtendedFlag) {
            const MUINT32 n = g.poFixed != nullptr ? g.poFixed->CountBlocksInUse() : 0;
            // One bit per block in use: three blocks give 0x7. The additions below set bit 28 and
            // bits 29-30, so three blocks with both flags give 0x70000007.
            mask = (1u << n) - 1;
            if (kExtended10.Get(g.uiPixelFlags)) mask += 0x10000000u;
            if (kExtended6.Get(g.uiPixelFlags)) mask += 0x60000000u;
        } else {
            mask = (1u << CountActiveTextureStages(g.oStages, g.oSamplers, g.uiHardwareLevel)) - 1;
        }
        // Without a shader, stage i and sampler i go together, so one mask serves for both.
        g.uiActiveStages = g.uiActiveSamplers = mask;
    }
    c.Add(g.uiActiveStages);
    c.Add(g.uiActiveSamplers);
    for (MUINT32 i = 0; i < 32 && i < g.oStages.Size(); ++i) {
        // Inactive stages feed nothing. The masks fed just before say which stages the following
        // values belong to.
        if (!(g.uiActiveStages & (1u << i))) continue;
        const TextureStageRecord& t = g.oStages[i];
        // A shader replaces the stage operations, so leftover values of them are keyed as 0; the
        // coordinate index counts in both cases.
        c.Add(bShader ? 0u : t.uiOp1);
        c.Add(bShader ? 0u : t.uiOp2);
        c.Add(t.uiTexCoord);
    }
    const MUINT32 cap1 = (g.uiSamplerCapability >> 1) & 1, cap2 = (g.uiSamplerCapability >> 2) & 1;
    for (MUINT32 i = 0; i < 32 && i < g.oSamplers.Size(); ++i) {
        if (!(g.uiActiveSamplers & (1u << i))) continue;
        Crc32 s;
        ComputeSamplerKey(g.oSamplers[i], &s, kState41.Get(g.uiModeBits), cap1, cap2);
        FeedSubKey(c, s);
    }
    // Stages 0-15 of the index word; inactive stages' fields masked out.
    MUINT64 index = g.ullTexCoordIndex;
    // Each stage has three bits: with active stages 0x5, bits 0-2 and 6-8 survive and a stale
    // index in stage 1 cannot change the key.
    for (MUINT32 s = 0; s < 16; ++s)
        if (!(g.uiActiveStages & (1u << s))) index &= ~(MUINT64(7) << (3 * s));
    index &= (MUINT64(1) << 48) - 1;
    c.Add(static_cast<MUINT32>(index >> 32));
    c.Add(static_cast<MUINT32>(index));
    // Tested apart from the shader, so the fixed state's key also counts when a shader is bound
    // under the extended flag. Without a fixed state object an empty register is fed.
    if (g.uiExtendedFlag) {
        Crc32 f;
        if (g.poFixed != nullptr) g.poFixed->ComputeKey(&f.m_uiValue);
        FeedSubKey(c, f);
        FeedFlag(c, kExtended27.Get(g.uiPixelFlags));
        FeedFlag(c, kExtended28.Get(g.uiPixelFlags));
    }
    *poKeyOut = c;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Lighting, raster, fog

void ComputeLightingKey(const LightingGroup& g, Crc32* poKeyOut) {
    // Leaves the register of the last call in place when nothing the key depends on has changed.
    if (!(g.uiFlags & kLightingFlags)) return;
    Crc32 c;
    if (LightingBits::kEnable.Get(g.uiBits)) {
        c.Add(g.uiBits);
        c.Add(g.oFront.uiDerived);
        if (LightingBits::kExtended2.Get(g.uiBits)) c.Add(g.oBack.uiDerived);
        // The count is part of uiBits, already fed above, so lists of different length differ. The
        // loop also stops at the array's size.
        const MUINT32 n = LightingBits::kCount.Get(g.uiBits);
        for (MUINT32 i = 0; i < n && i < g.oActive.Size(); ++i) c.Add(g.oActive[i].uiDerived);
    } else {
        // With lighting off, only the local-viewer bit counts; changes to materials and lights
        // then give the same key.
        FeedFlag(c, LightingBits::kLocalViewer.Get(g.uiBits));
    }
    *poKeyOut = c;
}

void ComputeRasterKey(const RasterGroup& g, Crc32* poKeyOut) {
    if (!(g.uiFlags & kRasterFlags)) return;
    Crc32 c;
    c.Add(g.uiWord);
    // The width is reduced to one bit: 1.0 and 1.4 share a key, as do 1.5 and 4.0, so most width
    // changes need no other program.
    FeedFlag(c, g.fLineWidth >= 1.5f);
    *poKeyOut = c;
}

void ComputeFogKey(const FogStateGroup& g, Crc32* poKeyOut) {
    Crc32 c;
    // With fog off the coordinate's source still counts: a GL pixel program
    // reads the fog coordinate it names.
    c.Add(FogBits::kEnable.Get(g.uiMode) ? g.uiMode : FogBits::kExtended19.Put(0u, FogBits::kExtended19.Get(g.uiMode)));
    *poKeyOut = c;
}

// ---------------------------------------------------------------------------
// Main state, vertex stage, the whole key

MBOOL RsPipeline::ComputeMainKey() {
    using namespace MainBits;
    MainStateGroup& m = *pMain;
    // The early return keeps the old register and still reports success, since a kept key is a
    // valid one.
    if (!(m.ullFlags & kMainFlags)) return MTRUE;
    Crc32 c;
    const MUINT32 o = m.uiOutputBits;
    FeedFlag(c, kWriteMaskMode.Get(o));
    FeedFlag(c, kAlphaTest.Get(o));
    FeedFlag(c, kState219.Get(o));
    // The compare function is fed as 0 while the alpha test is off, so changing it then does not
    // split the key. The blend state below is treated the same way.
    c.AddByte(static_cast<MUINT8>(kAlphaTest.Get(o) ? kAlphaFunc.Get(o) : 0));
    FeedFlag(c, kSpare.Get(o));
    FeedFlag(c, kSrgbWrite.Get(o));
    FeedFlag(c, kMsaa.Get(o));
    FeedFlag(c, m.apTarget[0] != nullptr && m.apTarget[0]->GetMultisampleA() != 0);
    for (const BitField& f : {kExtended7, kExtended8, kExt23Bit0, kExt23Bit3, kExt23Bit1}) FeedFlag(c, f.Get(o));
    c.AddByte(static_cast<MUINT8>(kExtended5.Get(o)));
    const bool blend = m.ucBlendEnable != 0;
    c.AddByte(blend ? m.ucBlendEnable : 0);
    c.Add(blend ? m.uiBlendBits : 0u);
    c.AddByte(0);
    c.AddByte(0);
    c.AddByte(0);
    c.Add(m.uiPlaneMask);
    c.Add(m.uiRasterOp);
    const MUINT32 src = kSrc.Get(m.uiBlendBits), dst = kDst.Get(m.uiBlendBits);
    const auto reads = [](MUINT32 f) { return f == 7 || f == 8 || f == 11; };
    const bool level6 = m_poHolder->IsLevel6();
    bool alternate = false;
    for (MUINT32 i = 0; i < MainStateGroup::kTargets; ++i) {
        RsDrawResource* t = m.apTarget[i];
        if (t == nullptr) {
            // An empty slot feeds a marker and zeros instead of being skipped, so the same target
            // in slot 0 or slot 1 gives different keys.
            c.Add(0xFFFFFFFFu);
            c.Add(0u);
            c.Add(0u);
            c.Add(0u);
            continue;
        }
        MUINT32 format = t->GetFormatCode();
        // One target in format 152 or 153, in whichever slot, is enough to bring the depth state
        // into the key after the loop.
        const bool alt = format == 152 || format == 153;
        alternate |= alt;
        FeedFlag(c, alt);
        if (format == 13 && (blend || !(reads(src) || reads(dst)))) format = 12;
        c.Add(format);
        c.Add(t->GetKind(0));
        const bool noMask = m.uiMultisampleMask == 0 && level6;
        // Only channels the target has can count: a channel mask of 0x7 makes write masks 0xF and
        // 0x7 equal. At level 6 a zero multisample mask counts as writing nothing.
        c.Add(noMask ? 0u : t->GetChannelMask() & m.auiWriteMask[i]);
        // Two properties share one word: 5 and 1 give 5 | 8 = 13.
        c.Add((t->GetPropertyA() & 7) | (t->GetPropertyB() & 1) << 3);
    }
    MUINT32 none = (m.poDepth == nullptr && m.apTarget[0] == nullptr) ? 1 : 0;
    // At level 6, a draw marked as having no pixel shader, with depth and stencil both off, is
    // keyed like one without depth surface and first target.
    if (level6 && kNoPixelShader.Get(o) && kDepthEnable.Get(m.uiDepthBits) == 0 && kStencil.Get(m.uiDepthBits) == 0)
        none = 1;
    c.Add(none);
    // For other target formats the depth function, write and bias stay out of the key, so
    // switching them keeps the same programs.
    if (alternate) {
        const MUINT32 d = m.uiDepthBits;
        c.AddByte(static_cast<MUINT8>(kDepthEnable.Get(d)));
        c.AddByte(static_cast<MUINT8>(kDepthFunc.Get(d)));
        FeedFlag(c, kDepthWrite.Get(d));
        FeedFlag(c, kDepthEnable.Get(d) != 0 && (kBiasNonZero.Get(d) || kSlopeNonZero.Get(d)));
    }
    m_aoKey[kKeyMain] = c;
    return MTRUE;
}

MBOOL RsPipeline::ComputeVertexKey() {
    using namespace VertexBits;
    VertexStageGroup& v = *pVertex;
    if (!(v.uiFlags & kVertexFlags) && !(v.auiSamplerFlags[1] & kVertexSamplerFlags)) return MTRUE;
    Crc32 c;
    // Emptied before the lookup, so the failing return below leaves no key of an earlier program
    // behind.
    m_aoKey[kKeyVertex] = c;
    const MUINT32 f = v.uiVertexFlags;
    FeedFlag(c, kIndexedBlend.Get(f));
    c.AddByte(static_cast<MUINT8>(kClipPlanes.Get(f)));
    FeedFlag(c, kExtended.Get(f));
    for (const BitField& b : {kFlagA, kDepthEnable, kGroupFlag, kFlagC, kFlagB}) FeedFlag(c, b.Get(f));
    c.Add(v.uiBlend);
    c.Add(v.uiShader);
    // Cleared here because the path without a program sets at most one bit of the second mask, and
    // bits of an earlier program would otherwise remain.
    v.auiUsedMask[0] = v.auiUsedMask[1] = 0;
    ShaderStore* store = m_poHolder->Store();
    const MUINT32 h = v.uiProgram;
    bool lookUp;
    // At level 6 even a zero handle is looked up, and a miss then fails the key. At level 5, or
    // when extended, a nonzero handle is enough. Below that the handle must be odd and known to
    // the store, otherwise it is keyed as plain state.
    if (m_poHolder->IsLevel6())
        lookUp = true;
    else if (m_poHolder->Level() == 5 || m_poHolder->Extended())
        lookUp = h != 0;
    else {
        bool found = false;
        lookUp = (h & 1) != 0 && store != nullptr && store->FindVertexProgram(h, &found) != nullptr;
    }
    if (!lookUp) {
        const MUINT32 b = v.uiBlend;
        if (kIndexedBlend.Get(f) && (b == 1 || b == 2 || b == 3 || b == 256)) v.auiUsedMask[1] = 0x10000;
        c.AddByte(1);
        c.Add(h);
        // The record's words stand in for a shader only when the extended bit is set and none is
        // bound.
        if (kExtended.Get(f) && v.uiShader == 0)
            for (MUINT32 w : v.auiRecord) c.Add(w);
        m_aoKey[kKeyVertex] = c;
        return MTRUE;
    }
    bool found = false;
    NotifierC* o = store != nullptr ? store->FindVertexProgram(h, &found) : nullptr;
    if (o == nullptr || o->poSet == nullptr) return MFALSE;
    c.Add(reinterpret_cast<uintptr_t>(o));
    const bool matched = VertexProgramMatches(*o, v);
    bool objectFound = false;
    ShaderObject* shader = store->FindShaderObject(v.uiShader, &objectFound);
    // The narrower usage is taken only for a matching program whose shader object is absent or of
    // a declaration kind other than 14; otherwise the set's full binding masks apply.
    if (matched && (shader == nullptr || shader->uiDeclarationKind != 14))
        o->poSet->GatherUsage(&v.auiUsedMask[0], &v.auiUsedMask[1], 1);
    else
        o->poSet->GetBindingMasks(&v.auiUsedMask[0], &v.auiUsedMask[1]);
    c.Add(v.auiUsedMask[0]);
    c.Add(v.auiUsedMask[1]);
    const MUINT32 cap1 = (v.uiSamplerCapability >> 1) & 1, cap2 = (v.uiSamplerCapability >> 2) & 1;
    for (MUINT32 i = 0; i < 32 && i < v.oSamplers.Size(); ++i) {
        if (!(v.auiUsedMask[1] & (1u << i))) continue;
        Crc32 s;
        ComputeSamplerKey(v.oSamplers[i], &s, 0, cap1, cap2);
        FeedSubKey(c, s);
    }
    // Constants count only for a matching program; without a match, changing them leaves this
    // sub-key alone.
    if (matched) FeedSubKey(c, DependentConstants(o->auiPrimaryMasks, v.puiPackedInt, v.puiBool));
    m_aoKey[kKeyVertex] = c;
    return MTRUE;
}

MBOOL RsPipeline::ComputeProgramKey(Crc32* poKeyOut) {
    *poKeyOut = Crc32();
    // Each result is stored instead of returned at once, so one failing sub-key does not keep the
    // others from being brought up to date.
    const bool mainOk = ComputeMainKey() != 0;
    ComputeFogKey(*pFog, &m_aoKey[kKeyFog]);
    // The pixel stage's multisample bit.
    MUINT32 ms = 0;
    // The device setting forces the bit. Otherwise multisampling must be on and target 0 must give
    // nonzero for both of its multisample values.
    if (m_poHolder->ConfigWord(RsDeviceConfig::kMultisample) & 1)
        ms = 1;
    else if (MainBits::kMsaa.Get(pMain->uiOutputBits) && pMain->apTarget[0] != nullptr &&
             pMain->apTarget[0]->GetMultisampleA() != 0 && pMain->apTarget[0]->GetMultisampleB() != 0)
        ms = 1;
    // Written before the pixel sub-key is computed, because that step is handed the whole group
    // and works on its current flags.
    pPixel->uiPixelFlags = PixelBits::kMultisample.Put(pPixel->uiPixelFlags, ms);
    const bool pixelOk = ComputePixelStageKey(*pPixel, &m_aoKey[kKeyPixel], m_poHolder->Store(),
                                              pMain->NeedsAlternateDependencies()) != 0;
    const bool vertexOk = ComputeVertexKey() != 0;
    ComputeLightingKey(*pLighting, &m_aoKey[kKeyLighting]);
    ComputeRasterKey(*pRaster, &m_aoKey[kKeyRaster]);
    const bool geometryOk = oGs.ComputeKey(&m_aoKey[kKeyGeometry], m_poHolder->Emulator()) != 0;
    Crc32 c;
    // A CRC depends on the order of its input, so this sequence is part of the key's definition:
    // pipelines are comparable only if both were keyed in the same order. The reserved register is
    // not fed.
    for (MUINT32 k : {kKeyMain, kKeyFog, kKeyRaster, kKeyPixel, kKeyLighting, kKeyVertex, kKeyGeometry})
        FeedSubKey(c, m_aoKey[k]);
    // The serial keeps contexts with identical state apart; without a context, 0 is fed.
    c.Add(m_poHolder->Context() != nullptr ? m_poHolder->Context()->Serial() : 0u);
    *poKeyOut = c;
    // The combined key is written even on failure, so the return value has to be checked before
    // the key is used.
    return mainOk && pixelOk && vertexOk && geometryOk ? MTRUE : MFALSE;
}
