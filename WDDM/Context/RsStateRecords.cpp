// Defaults of the state groups and records, their derived flags, and the
// full copy and incremental update that keep a cached pipeline in step with
// the context's pipeline.
#include <string.h>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Interface/RsStateGroups.h"
#include "shader/fixed/FixedFragmentState.h"

// Gives the state groups and records their starting values and carries state from one copy to
// another. Setting a material or light raises its version, marks its values dirty and recomputes
// its derived bits. UpdateFrom clears the target's flags, finds differences by version or by bits,
// copies them and raises flags for what changed, and a group folds in the flags of its records.
// CopyFrom sizes the arrays first, then copies values and flags alike and reports failure.
// Starting values must be in place before an update, because the comparisons read the old
// contents.
MUINT32 StateGroupVersion::s_auiCounter[kVerCount];

namespace {

// Floats are compared and stored here as bit patterns, so state words typed as integers can hold
// them without conversion.
constexpr MUINT32 kOne = 0x3F800000u;  // 1.0f
constexpr MUINT32 kMinus1000 = 0xC47A0000u, kPlus1000 = 0x447A0000u;

using RsFloatBits::Bits;
using RsFloatBits::Float;
// All n values are exactly the bit pattern.
bool AllBits(const float* pf, MUINT32 n, MUINT32 uiPattern) {
    // The test is on exact bits, so -0.0 (0x80000000) does not match pattern 0, and a NaN never
    // matches 0 or 1.0f.
    for (MUINT32 i = 0; i < n; ++i)
        if (Bits(pf[i]) != uiPattern) return false;
    return true;
}
// A bytewise compare sees 0.0 and -0.0 as different, but a NaN with unchanged bits as equal, so it
// does not look dirty on every update.
bool SameBits(const void* a, const void* b, size_t n) { return memcmp(a, b, n) == 0; }
// A null holder is accepted by this and the helpers below: it reads as level 0, not extended, no
// word pointer and zero capabilities.
MUINT32 HolderLevel(RsContextHolder* h) { return h != nullptr ? h->Level() : 0; }
MUINT32 HolderExtended(RsContextHolder* h) { return h != nullptr && h->Extended() ? 1 : 0; }
const MUINT32* HolderWordOf(RsContextHolder* h) { return h != nullptr ? h->HolderWord() : nullptr; }
// The device's sampler-capability word and capability word.
MUINT32 SamplerCapability(RsContextHolder* h) { return h != nullptr ? h->ConfigWord(24) : 0; }
MUINT32 Capability(RsContextHolder* h) { return h != nullptr ? h->ConfigWord(RsDeviceConfig::kMultisample) : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Sampler and texture-stage records

void SamplerRecord::Init() {
    // One bit of uiLastWord survives the reset, so the word must already hold a defined value.
    // That is why callers that build a prototype value-initialise it with {} before calling Init.
    const MUINT32 keep = uiLastWord & SamplerBits::kType37LowNonZero.Mask();
    // Word 0 with all bits set marks the entire record as dirty. UpdateFrom clears it and reports
    // single changes in word 1.
    auiFlags[0] = 0xFFFFFFFFu;
    auiFlags[1] = 0;
    uiPacked = 0x00088849u;
    uiTextureVersion = 0;
    poTexture = nullptr;
    uiLodVersion = uiLodBias = uiMaxMipLevel = 0;
    uiParam5 = 1000;
    fParam6 = Float(kMinus1000);
    fParam7 = Float(kPlus1000);
    ucSmallA = ucSmallB = 0;
    auiBorder[0] = auiBorder[1] = auiBorder[2] = auiBorder[3] = 0;
    uiBorderKind = 0;
    // All ones is the starting value here, not 0, so a source that holds 0 counts as a border
    // change in UpdateFrom.
    uiElementValue = 0xFFFFFFFFu;
    uiLastWord = keep;
}
// Ties the literal in Init to the bit fields: address modes 1, kParam12 4, both filters 1 and all
// else 0. Moving a field without changing the literal stops the build.
static_assert((SamplerBits::kAddressU.Put(0, 1) | SamplerBits::kAddressV.Put(0, 1) | SamplerBits::kAddressW.Put(0, 1) |
               SamplerBits::kParam12.Put(0, 4) | SamplerBits::kMagFilter.Put(0, 1) |
               SamplerBits::kMinFilter.Put(0, 1)) == 0x00088849u);

// Builds on the defaults, then puts one address mode on all three axes and one filter on both
// magnification and minification. The remaining packed fields, such as kParam12 at 4, keep what
// Init gave them.
void SamplerRecord::InitSpare(MUINT32 uiAddress, MUINT32 uiFilter, MUINT32 uiMip) {
    Init();
    using namespace SamplerBits;
    uiPacked = kAddressU.Put(uiPacked, uiAddress);
    uiPacked = kAddressV.Put(uiPacked, uiAddress);
    uiPacked = kAddressW.Put(uiPacked, uiAddress);
    uiPacked = kMagFilter.Put(uiPacked, uiFilter);
    uiPacked = kMinFilter.Put(uiPacked, uiFilter);
    uiPacked = kMipFilter.Put(uiPacked, uiMip);
}

// Copies only what differs from s and leaves the reasons in auiFlags[1]; auiFlags[0] ends as 0.
// The owning group ORs both words into its own sampler flags.
void SamplerRecord::UpdateFrom(const SamplerRecord& s) {
    using namespace SamplerBits;
    auiFlags[0] = auiFlags[1] = 0;
    MUINT32& f = auiFlags[1];
    // The version decides, not the pointer: poTexture is taken over only together with a new
    // uiTextureVersion.
    if (uiTextureVersion != s.uiTextureVersion) {
        uiTextureVersion = s.uiTextureVersion;
        poTexture = s.poTexture;
        f |= SamplerRecordFlags::Flag(SamplerRecordFlags::kTexture);
    }
    if (uiPacked != s.uiPacked) {
        // The XOR leaves a 1 in each bit that differs, so one masked test per field group shows
        // which flags to raise. If only kMinFilter changed, for example, kFilters is raised and
        // kAddress is not. A difference outside the tested masks is still copied, but without a
        // flag.
        const MUINT32 d = uiPacked ^ s.uiPacked;
        if (d & kAddressModes) f |= SamplerRecordFlags::Flag(SamplerRecordFlags::kAddress);
        if (d & (kMagFilter.Mask() | kMinFilter.Mask() | kMipFilter.Mask()))
            f |= SamplerRecordFlags::Flag(SamplerRecordFlags::kFilters);
        if (d & (kParam12.Mask() | kParam11.Mask())) f |= SamplerRecordFlags::Flag(SamplerRecordFlags::kParams);
        // uiElementValue shares its flag with the border bit, so it is checked here and again in
        // the branch for equal packed words. Either way a change in it is found.
        if ((d & kBorder.Mask()) || uiElementValue != s.uiElementValue) {
            uiElementValue = s.uiElementValue;
            f |= SamplerRecordFlags::Flag(SamplerRecordFlags::kBorderFlag);
        }
        uiPacked = s.uiPacked;
    } else if (uiElementValue != s.uiElementValue) {
        uiElementValue = s.uiElementValue;
        f |= SamplerRecordFlags::Flag(SamplerRecordFlags::kBorderFlag);
    }
    if (uiBorderKind != s.uiBorderKind) {
        uiBorderKind = s.uiBorderKind;
        f |= SamplerRecordFlags::Flag(SamplerRecordFlags::kBorderColour);
    }
    // With border kind 0 only the first border word is compared and copied, and the other three
    // may go stale. They catch up once the kind is nonzero, because then all four words are
    // compared.
    if (uiBorderKind != 0) {
        if (!SameBits(auiBorder, s.auiBorder, sizeof auiBorder)) {
            memcpy(auiBorder, s.auiBorder, sizeof auiBorder);
            f |= SamplerRecordFlags::Flag(SamplerRecordFlags::kBorderColour);
        }
    } else if (auiBorder[0] != s.auiBorder[0]) {
        auiBorder[0] = s.auiBorder[0];
        f |= SamplerRecordFlags::Flag(SamplerRecordFlags::kBorderColour);
    }
    // One version covers all five level-of-detail values, so they are copied together without
    // comparing them one by one.
    if (uiLodVersion != s.uiLodVersion) {
        uiLodVersion = s.uiLodVersion;
        uiLodBias = s.uiLodBias;
        uiMaxMipLevel = s.uiMaxMipLevel;
        uiParam5 = s.uiParam5;
        fParam6 = s.fParam6;
        fParam7 = s.fParam7;
        f |= SamplerRecordFlags::Flag(SamplerRecordFlags::kLevelOfDetail);
    }
    // This byte affects two kinds of state, so a change raises the filter flag as well as the
    // level-of-detail flag.
    if (ucSmallA != s.ucSmallA) {
        ucSmallA = s.ucSmallA;
        f |= SamplerRecordFlags::Flag(SamplerRecordFlags::kFilters) |
             SamplerRecordFlags::Flag(SamplerRecordFlags::kLevelOfDetail);
    }
    if (ucSmallB != s.ucSmallB) {
        ucSmallB = s.ucSmallB;
        f |= SamplerRecordFlags::Flag(SamplerRecordFlags::kLevelOfDetail);
    }
    // The level-clamp and flag bytes are covered by the key.
    uiLastWord = s.uiLastWord;
}

// Marks the stage fully dirty at version 0. The bump values start as 1, 0, 0, 1, with luminance
// scale 1 and offset 0.
void TextureStageRecord::Init() {
    uiFlags = 0xFFFFFFFFu;
    uiVersion = 0;
    afBump[0] = 1.0f;
    afBump[1] = 0.0f;
    afBump[2] = 0.0f;
    afBump[3] = 1.0f;
    fLuminanceScale = 1.0f;
    fLuminanceOffset = 0.0f;
    afConstant[0] = afConstant[1] = afConstant[2] = afConstant[3] = 0.0f;
    uiOp1 = 0x00800001u;
    uiOp2 = 0x00000001u;
    uiTexCoord = 0;
}
// Checks the uiOp1 literal in Init against the field layout: kResultArg 1 and kColourOp 1, all
// other bits 0.
static_assert(StageBits::kColourOp.Put(StageBits::kResultArg.Put(0, 1), 1) == 0x00800001u);

// Equal versions mean equal values, so the record is left with no flags. Otherwise the bump,
// luminance and constant values are copied as a block and both flags are raised, even if only one
// of them changed. The op words and uiTexCoord are not carried over here.
void TextureStageRecord::UpdateFrom(const TextureStageRecord& s) {
    uiFlags = 0;
    if (uiVersion == s.uiVersion) return;
    uiVersion = s.uiVersion;
    memcpy(afBump, s.afBump, sizeof afBump);
    fLuminanceScale = s.fLuminanceScale;
    fLuminanceOffset = s.fLuminanceOffset;
    memcpy(afConstant, s.afConstant, sizeof afConstant);
    uiFlags = TextureStageFlags::Flag(TextureStageFlags::kBump) | TextureStageFlags::Flag(TextureStageFlags::kConstant);
}

// ---------------------------------------------------------------------------
// Materials and lights

void RsMaterialRecord::Set(const float* pf) {
    memcpy(afDiffuse, pf, 16);
    memcpy(afAmbient, pf + 4, 16);
    memcpy(afSpecular, pf + 8, 12);
    memcpy(afEmissive, pf + 12, 16);
    fPower = pf[16];
    ++uiVersion;
    // Assigned before Derive, which ORs its own flag in. In the other order the kDerived flag
    // would be overwritten.
    uiFlags = MaterialFlags::kValues;
    Derive();
}

// Writes the layout that Set reads, 17 floats in all. Slot 11, which Set skips, is filled with the
// power, so it need not match what was passed in.
void RsMaterialRecord::Get(float* pf) const {
    memcpy(pf, afDiffuse, 16);
    memcpy(pf + 4, afAmbient, 16);
    memcpy(pf + 8, afSpecular, 12);
    pf[11] = fPower;
    memcpy(pf + 12, afEmissive, 16);
    pf[16] = fPower;
}

// Rebuilds the low ten bits of uiDerived and keeps the rest. The bits come in pairs, all zero then
// all one, for diffuse, specular, ambient, emissive and power. Diffuse is tested on four
// components, the other colours on three. Diffuse of four 1.0f with power 0 sets bits 1 and 8, for
// example.
void RsMaterialRecord::Derive() {
    MUINT32 d = uiDerived & ~0x3FFu;
    if (AllBits(afDiffuse, 4, 0)) d |= 1u << 0;
    if (AllBits(afDiffuse, 4, kOne)) d |= 1u << 1;
    if (AllBits(afSpecular, 3, 0)) d |= 1u << 2;
    if (AllBits(afSpecular, 3, kOne)) d |= 1u << 3;
    if (AllBits(afAmbient, 3, 0)) d |= 1u << 4;
    if (AllBits(afAmbient, 3, kOne)) d |= 1u << 5;
    if (AllBits(afEmissive, 3, 0)) d |= 1u << 6;
    if (AllBits(afEmissive, 3, kOne)) d |= 1u << 7;
    if (Bits(fPower) == 0) d |= 1u << 8;
    if (Bits(fPower) == kOne) d |= 1u << 9;
    // Raises the flag only when a bit really changed, so changing a colour from 0.2 to 0.3 does
    // not report new derived state.
    if (d != uiDerived) {
        uiDerived = d;
        uiFlags |= MaterialFlags::Flag(MaterialFlags::kDerived);
    }
}

void RsMaterialRecord::Reset() {
    // Wiping the object also sets version, flags and derived bits to 0. Derive then finds every
    // value zero and sets bits 0, 2, 4, 6 and 8, so uiDerived becomes 0x155 and kDerived is
    // raised.
    memset(this, 0, sizeof *this);
    Derive();
}

// The version is a quick way out; when it differs, each value is still compared, so only those
// with new bits are copied and flagged. Setting the same material again therefore raises the
// version but leads to no value flags here.
void RsMaterialRecord::UpdateFrom(const RsMaterialRecord& s) {
    uiFlags = 0;
    if (uiVersion == s.uiVersion) return;
    uiVersion = s.uiVersion;
    auto copy = [this](auto& dst, const auto& src, size_t n, MUINT32 bit) {
        if (!SameBits(dst, src, n)) {
            memcpy(dst, src, n);
            uiFlags |= MaterialFlags::Flag(bit);
        }
    };
    copy(afDiffuse, s.afDiffuse, 16, MaterialFlags::kDiffuse);
    copy(afSpecular, s.afSpecular, 12, MaterialFlags::kSpecular);
    copy(afAmbient, s.afAmbient, 16, MaterialFlags::kAmbient);
    copy(afEmissive, s.afEmissive, 16, MaterialFlags::kEmissive);
    if (Bits(fPower) != Bits(s.fPower)) {
        fPower = s.fPower;
        uiFlags |= MaterialFlags::Flag(MaterialFlags::kPower);
    }
    // The derived bits are taken from the source, not computed again, which is why Set and Reset
    // must leave them current.
    if (uiDerived != s.uiDerived) {
        uiDerived = s.uiDerived;
        uiFlags |= MaterialFlags::Flag(MaterialFlags::kDerived);
    }
}

namespace {
// The fields of a light's 26-word description: word, record offset, bytes.
struct LightField {
    MUINT32 uiWord;
    MUINT32 uiOffset;
    MUINT32 uiBytes;
};
// Set and Get both walk this table, so the two directions cannot disagree about the layout.
// Offsets are into the record and words are into the description; position, for example, takes
// words 13 to 15.
constexpr LightField kLightFields[] = {
    {0, offsetof(RsLightRecord, uiType), 4},          {1, offsetof(RsLightRecord, afDiffuse), 16},
    {5, offsetof(RsLightRecord, afSpecular), 16},     {9, offsetof(RsLightRecord, afAmbient), 16},
    {13, offsetof(RsLightRecord, afPosition), 12},    {16, offsetof(RsLightRecord, afDirection), 12},
    {19, offsetof(RsLightRecord, fRange), 4},         {20, offsetof(RsLightRecord, fFalloff), 4},
    {21, offsetof(RsLightRecord, afAttenuation), 12}, {24, offsetof(RsLightRecord, fTheta), 4},
    {25, offsetof(RsLightRecord, fPhi), 4},
};
// The last entry is one word long, so its word plus one has to equal the description's length. An
// entry added at the end must update this index.
static_assert(kLightFields[10].uiWord + 1 == RsLightRecord::kDescriptionWords);
}  // namespace

// Fills the record from the 26-word description through the table, then marks it dirty under a new
// version. The version must rise here, because UpdateFrom skips a light whose index, type and
// version all match.
void RsLightRecord::Set(MUINT32 uiLightIndex, const MUINT32* p) {
    uiFlags = 0;
    for (const LightField& f : kLightFields)
        memcpy(reinterpret_cast<MUINT8*>(this) + f.uiOffset, p + f.uiWord, f.uiBytes);
    // The description holds three components each for position and direction; the fourth is not in
    // the table and is set to 1 here.
    afPosition[3] = 1.0f;
    afDirection[3] = 1.0f;
    ++uiVersion;
    uiIndex = uiLightIndex;
    uiFlags = LightFlags::kValues;
    Derive();
}

// Gives back the description words exactly as stored; puiIndex may be null if the caller has no
// use for the index.
void RsLightRecord::Get(MUINT32* p, MUINT32* puiIndex) const {
    for (const LightField& f : kLightFields)
        memcpy(p + f.uiWord, reinterpret_cast<const MUINT8*>(this) + f.uiOffset, f.uiBytes);
    if (puiIndex != nullptr) *puiIndex = uiIndex;
}

void RsLightRecord::Derive() {
    // Bits 1, 2 and 5 to 7 are rebuilt on every call. Bits 0 and 3 are left out of this mask,
    // because only some light types decide them below.
    MUINT32 d = uiDerived & ~((1u << 1) | (1u << 2) | (7u << 5));
    if (uiType == kSpot)
        d |= 1u << 5;
    else if (uiType == kPoint)
        d |= 1u << 6;
    else
        d |= 1u << 7;
    // Bit 0 says that the second or third attenuation value is nonzero. A point light with
    // attenuation 1, 0.5, 0 and nonzero specular and ambient gets bits 0 and 6, 0x41 if no other
    // bits were set before. Other types keep the earlier bit 0.
    if (uiType == kSpot || uiType == kPoint) {
        d &= ~1u;
        if (Bits(afAttenuation[1]) != 0 || Bits(afAttenuation[2]) != 0) d |= 1u << 0;
    }
    if (uiType == kSpot) {
        d &= ~(1u << 3);
        // Bit 3 marks a falloff other than exactly 0 or 1, so 2.0 sets it and 1.0 does not.
        if (Bits(fFalloff) != 0 && Bits(fFalloff) != kOne) d |= 1u << 3;
    }
    if (AllBits(afSpecular, 3, 0)) d |= 1u << 1;
    if (AllBits(afAmbient, 3, 0)) d |= 1u << 2;
    if (d != uiDerived) {
        uiDerived = d;
        uiFlags |= LightFlags::Flag(LightFlags::kDerived);
    }
}

void RsLightRecord::Reset() {
    // Leaves index and version at 0. Zero specular and ambient then make Derive set bits 1 and 2,
    // so a reset light has nonzero derived bits and a raised kDerived flag.
    memset(this, 0, sizeof *this);
    Derive();
}

void RsLightRecord::UpdateFrom(const RsLightRecord& s) {
    uiFlags = 0;
    // The index is part of the test because versions are counted per record: another light placed
    // in this position could carry the same version.
    if (uiIndex == s.uiIndex && uiType == s.uiType && uiVersion == s.uiVersion) return;
    uiIndex = s.uiIndex;
    uiVersion = s.uiVersion;
    if (uiType != s.uiType) {
        uiType = s.uiType;
        // A new type marks everything dirty; the copies below still run to bring the values over.
        uiFlags = 0xFFFFFFFFu;
    }
    auto copy = [this](auto& dst, const auto& src, size_t n, MUINT32 bit) {
        if (!SameBits(dst, src, n)) {
            memcpy(dst, src, n);
            uiFlags |= LightFlags::Flag(bit);
        }
    };
    copy(afDiffuse, s.afDiffuse, 16, LightFlags::kDiffuse);
    // Specular and ambient compare and copy three components; the fourth is not carried over by an
    // update.
    copy(afSpecular, s.afSpecular, 12, LightFlags::kSpecular);
    copy(afAmbient, s.afAmbient, 12, LightFlags::kAmbient);
    // Compared as floats, unlike the fields around it. A NaN is unequal to itself, so the extra
    // tests make a NaN on either side count as a change.
    if (fRange != s.fRange || fRange != fRange || s.fRange != s.fRange) {
        fRange = s.fRange;
        uiFlags |= LightFlags::Flag(LightFlags::kRange);
    }
    copy(afAttenuation, s.afAttenuation, 12, LightFlags::kAttenuation);
    if (Bits(fFalloff) != Bits(s.fFalloff)) {
        fFalloff = s.fFalloff;
        uiFlags |= LightFlags::Flag(LightFlags::kFalloff);
    }
    if (Bits(fTheta) != Bits(s.fTheta) || Bits(fPhi) != Bits(s.fPhi)) {
        fTheta = s.fTheta;
        fPhi = s.fPhi;
        uiFlags |= LightFlags::Flag(LightFlags::kAngles);
    }
    // Past the early return, position and direction are copied and flagged without a comparison,
    // so any accepted change to a light also reports these two.
    memcpy(afPosition, s.afPosition, 16);
    memcpy(afDirection, s.afDirection, 16);
    uiFlags |= LightFlags::Flag(LightFlags::kPosition) | LightFlags::Flag(LightFlags::kDirection);
    if (uiDerived != s.uiDerived) {
        uiDerived = s.uiDerived;
        uiFlags |= LightFlags::Flag(LightFlags::kDerived);
    }
}

// ---------------------------------------------------------------------------
// Group defaults

void FogStateGroup::SetDefaults(RsContextHolder* h) {
    uiFlags = 0;
    fRangeStart = fRangeEnd = 0.0f;
    uiVersion = 0;
    uiColour = 0;
    uiStart = 0;
    // These words hold float bits, so the end and the density start as 1.0f, not as integer 1.
    uiEnd = uiDensity = kOne;
    fDepthScale = 0.0f;
    uiMode = 0;
    uiExtendedFlag = HolderExtended(h);
}

// Sets the defaults without raising flags: ullFlags ends as 0. The bit-field words are built by
// nested Put calls, which read from the inside out, each adding one field to the word made so far.
void MainStateGroup::SetDefaults(RsContextHolder* h) {
    using namespace MainBits;
    ullFlags = 0;
    uiDepthBits = kDepthWrite.Put(kDepthFunc.Put(kFill.Put(0, 3), 4), 1);
    aucStencilOps[0] = aucStencilOps[2] = 0x11;  // fail 1, depth-fail 1
    // Each byte packs two four-bit codes; 0x81 holds the function 8 in its high half and the pass
    // operation 1 in its low half.
    aucStencilOps[1] = aucStencilOps[3] = 0x81;  // pass 1, function 8
    uiTargetVersion = 0;
    for (RsDrawResource*& t : apTarget) t = nullptr;
    uiDepthVersion = 0;
    poDepth = nullptr;
    uiSlot8Version = uiSlot4Version = 0;
    poSlot8 = poSlot4 = poSlotWord = nullptr;
    uiDepthRangeVersion = 0;
    afDepthRange[0] = 0.0f;
    afDepthRange[1] = 1.0f;
    afDepthRange[2] = afDepthRange[3] = 0.0f;
    uiStencilVersion = 0;
    const MUINT32 stencil[6] = {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0xFFFFFFFFu};
    memcpy(auiStencil, stencil, sizeof stencil);
    uiWindowVersion = 0;
    aiWindow[0] = aiWindow[1] = 0;
    aiWindow[2] = aiWindow[3] = -1;
    aiWindowOffset[0] = aiWindowOffset[1] = 0;
    uiScissorVersion = uiWindowClipVersion = 0;
    // Zero lower bounds with the largest signed 32-bit upper bounds leave scissor and window clip
    // open until real ones are set.
    const MINT32 open[4] = {0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
    memcpy(aiScissor, open, sizeof open);
    memcpy(aiWindowClip, open, sizeof open);
    uiWindowValue = 0;
    uiBlendFactorVersion = 0;
    uiBlendFactor = 0xFFFFFFFFu;
    afBlendColour[0] = afBlendColour[1] = afBlendColour[2] = afBlendColour[3] = 1.0f;
    uiMultisampleMode = 2;
    uiMultisampleMask = 0xFFFFFFFFu;
    uiAlphaRef = 0;
    uiExtended25 = kOne;
    // From the inside out: kNoPixelShader 1, kExtended5 1, kAlphaFunc 8, kWriteMaskMode 1 and
    // kMsaa 1.
    uiOutputBits = kMsaa.Put(kWriteMaskMode.Put(kAlphaFunc.Put(kExtended5.Put(kNoPixelShader.Put(0, 1), 1), 8), 1), 1);
    ucBlendEnable = 0;
    // Both destination factors become 1, both source factors 2 and both blend operations 1, so
    // colour and alpha start out alike.
    uiBlendBits =
        kBlendOp.Put(kAlphaBlendOp.Put(kSrcAlpha.Put(kSrc.Put(kDstAlpha.Put(kDst.Put(0, 1), 1), 2), 2), 1), 1);
    for (MUINT32& m : auiWriteMask) m = 15;
    uiPlaneMask = 0xFFFFFFFFu;
    uiRasterOp = 13;
    // Keeps the pointer, not the value, so later changes to the word are seen through it. Level
    // and extended flag are copies taken now.
    puiHolderWord = HolderWordOf(h);
    uiHardwareLevel = HolderLevel(h);
    uiExtendedFlag = HolderExtended(h);
    ucModeByte = 3;
}

// Starts with no targets bound: the pointers are null, and their addresses are
// kDefaultSurfaceAddress instead of zero.
void OutputBindingGroup::SetDefaults(RsContextHolder*) {
    uiFlags = 0;
    ucCount = ucSecondMask = 0;
    for (MUINT32 i = 0; i < kTargets; ++i) {
        apTarget[i] = apSecond[i] = nullptr;
        aoTarget[i] = aoSecond[i] = kDefaultSurfaceAddress;
    }
    poFurther = poFlagged = nullptr;
    bFlagged = 0;
    memset(aucTable, 0, sizeof aucTable);
    auiAllOnes[0] = auiAllOnes[1] = auiAllOnes[2] = 0xFFFFFFFFu;
    ucWidth = 32;
    const MUINT8 modes[4] = {0x42, 0x44, 0x44, 0x22};
    memcpy(aucModes, modes, 4);
    for (MUINT32& r : auiTargetReg) r = 0xCC010100u;
    uiRegB9 = 0xB8010001u;
    uiRegBB = 4026597632u;
    uiAuxWord = 0x68000000u;
    for (MUINT16& l : ausLimit) l = 32767;
    oFurther = oFlagged = kDefaultSurfaceAddress;
}

// Clears flags, pointers and counts, then reads the holder's level and capabilities. oSamplers is
// not touched, so its size and records stay as they are.
void VertexStageGroup::Init(RsContextHolder* h) {
    uiFlags = uiWorldChanged = auiSamplerFlags[0] = auiSamplerFlags[1] = 0;
    pWorld = pView = pProjection = pAux = pTexture = nullptr;
    pWorldD = pViewD = pProjectionD = pAuxD = pTextureD = nullptr;
    for (MUINT32& c : auiMatrixCount) c = 0;
    uiConstantCount = uiBoolCount = uiIntCount = 0;
    pConstants = nullptr;
    puiBool = puiBoolMask = puiPackedInt = nullptr;
    paiInt = nullptr;
    uiClipCount = uiClipEnable = 0;
    memset(avClipPlane, 0, sizeof avClipPlane);
    memset(avClipPlaneD, 0, sizeof avClipPlaneD);
    fTween = 1.0f;
    uiVertexFlags = VertexBits::kExtended.Put(0, HolderExtended(h));
    uiProgram = uiShader = 0;
    auiRecord[0] = auiRecord[1] = auiRecord[2] = 0;
    auiRecord[3] = auiRecord[4] = auiRecord[5] = auiRecord[6] = 0xFFFFFFFFu;
    uiBlend = 0;
    auiUsedMask[0] = auiUsedMask[1] = 0;
    uiHardwareLevel = HolderLevel(h);
    uiSamplerCapability = SamplerCapability(h);
}

void VertexStageGroup::RaiseFlags() {
    // Marks everything dirty through word 0 of the sampler flags alone, the same convention as in
    // SamplerRecord::Init.
    uiFlags = uiWorldChanged = auiSamplerFlags[0] = 0xFFFFFFFFu;
    auiSamplerFlags[1] = 0;
}

// Keeps the requested mask as given in uiClipEnable and stores the planes that really count in the
// kClipPlanes bits. With v = 0x5 and plane 2 all zero, uiClipEnable is 0x5 but the stored mask is
// 0x1. It reads avClipPlane at the time of the call, so the mask does not follow later plane
// changes by itself.
void VertexStageGroup::SetClipPlaneEnable(MUINT32 v) {
    uiClipEnable = v;
    MUINT32 active = v & 0x3F;
    for (MUINT32 i = 0; i < 6; ++i) {
        const Vec4f& p = avClipPlane[i];
        // Compared as floats: -0.0 counts as 0, a NaN keeps the plane.
        if (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f && p.w == 0.0f) active &= ~(1u << i);
    }
    uiVertexFlags = VertexBits::kClipPlanes.Put(uiVertexFlags, active);
}

void VertexStageGroup::UpdateFrom(const VertexStageGroup& s) {
    ClearFlags();
    // The order must match auiMatrixCount: the flag at index i is raised when count i differs.
    static constexpr MUINT32 kCountFlag[5] = {VertexFlags::kWorld, VertexFlags::kView, VertexFlags::kProjection,
                                              VertexFlags::kAuxiliary, VertexFlags::kTextureMatrices};
    for (MUINT32 i = 0; i < 5; ++i)
        if (auiMatrixCount[i] != s.auiMatrixCount[i]) {
            // The counts work as change marks, compared only for equality. An update takes over
            // the number but not the matrix pointer; only CopyFrom copies the pointers.
            auiMatrixCount[i] = s.auiMatrixCount[i];
            uiFlags |= VertexFlags::Flag(kCountFlag[i]);
            // There is no record of which world matrix changed, so all of them are marked.
            if (i == 0) uiWorldChanged = 0xFFFFFFFFu;
        }
    if (uiConstantCount != s.uiConstantCount) {
        uiConstantCount = s.uiConstantCount;
        uiFlags |= VertexFlags::Flag(VertexFlags::kFloatConstants);
    }
    if (uiBoolCount != s.uiBoolCount) {
        uiBoolCount = s.uiBoolCount;
        uiFlags |= VertexFlags::Flag(VertexFlags::kBoolConstants);
    }
    if (uiIntCount != s.uiIntCount) {
        uiIntCount = s.uiIntCount;
        uiFlags |= VertexFlags::Flag(VertexFlags::kIntConstants);
    }
    const MUINT32 planeMask = VertexBits::kClipPlanes.Mask();
    if (uiClipCount != s.uiClipCount || ((uiVertexFlags ^ s.uiVertexFlags) & planeMask) ||
        uiClipEnable != s.uiClipEnable) {
        uiClipCount = s.uiClipCount;
        uiClipEnable = s.uiClipEnable;
        // Only the plane bits are merged. The other vertex flags stay this group's own, including
        // the kFlagA bit that picks the double or the float planes to copy next.
        uiVertexFlags = (uiVertexFlags & ~planeMask) | (s.uiVertexFlags & planeMask);
        if (VertexBits::kFlagA.Get(uiVertexFlags))
            memcpy(avClipPlaneD, s.avClipPlaneD, sizeof avClipPlaneD);
        else
            memcpy(avClipPlane, s.avClipPlane, sizeof avClipPlane);
        uiFlags |= VertexFlags::Flag(VertexFlags::kClipPlanes);
    }
    if (Bits(fTween) != Bits(s.fTween)) {
        fTween = s.fTween;
        uiFlags |= VertexFlags::Flag(VertexFlags::kBlend);
    }
    // The used mask has 32 bits, so the index must stay below 32 for the shift to be defined; both
    // sizes also bound it.
    for (MUINT32 i = 0; i < 32 && i < oSamplers.Size() && i < s.oSamplers.Size(); ++i) {
        // Unused samplers are skipped and keep their old contents. Their old values and versions
        // still differ from the source, so they are brought up to date when an update finds them
        // in use.
        if (!(auiUsedMask[1] & (1u << i))) continue;
        oSamplers[i].UpdateFrom(s.oSamplers[i]);
        auiSamplerFlags[0] |= oSamplers[i].auiFlags[0];
        auiSamplerFlags[1] |= oSamplers[i].auiFlags[1];
    }
    if (auiSamplerFlags[0] != 0 || auiSamplerFlags[1] != 0) uiFlags |= VertexFlags::Flag(VertexFlags::kSamplers);
}

// Makes a full copy, flags included. Matrix and constant pointers are copied as pointers, so both
// groups then refer to the same storage.
MBOOL VertexStageGroup::CopyFrom(const VertexStageGroup& s) {
    SamplerRecord proto{};
    proto.Init();
    // The only step that can fail comes first, so on MFALSE the plain fields below still hold
    // their earlier values.
    if (!oSamplers.Resize(s.oSamplers.Size(), proto)) return MFALSE;
    uiFlags = s.uiFlags;
    uiWorldChanged = s.uiWorldChanged;
    auiSamplerFlags[0] = s.auiSamplerFlags[0];
    auiSamplerFlags[1] = s.auiSamplerFlags[1];
    for (MUINT32 i = 0; i < s.oSamplers.Size(); ++i) oSamplers[i] = s.oSamplers[i];
    pWorld = s.pWorld;
    pView = s.pView;
    pProjection = s.pProjection;
    pAux = s.pAux;
    pTexture = s.pTexture;
    pWorldD = s.pWorldD;
    pViewD = s.pViewD;
    pProjectionD = s.pProjectionD;
    pAuxD = s.pAuxD;
    pTextureD = s.pTextureD;
    memcpy(auiMatrixCount, s.auiMatrixCount, sizeof auiMatrixCount);
    uiConstantCount = s.uiConstantCount;
    pConstants = s.pConstants;
    uiBoolCount = s.uiBoolCount;
    puiBool = s.puiBool;
    puiBoolMask = s.puiBoolMask;
    uiIntCount = s.uiIntCount;
    paiInt = s.paiInt;
    puiPackedInt = s.puiPackedInt;
    uiClipCount = s.uiClipCount;
    uiClipEnable = s.uiClipEnable;
    memcpy(avClipPlane, s.avClipPlane, sizeof avClipPlane);
    memcpy(avClipPlaneD, s.avClipPlaneD, sizeof avClipPlaneD);
    fTween = s.fTween;
    uiVertexFlags = s.uiVertexFlags;
    uiProgram = s.uiProgram;
    uiShader = s.uiShader;
    memcpy(auiRecord, s.auiRecord, sizeof auiRecord);
    uiBlend = s.uiBlend;
    memcpy(auiUsedMask, s.auiUsedMask, sizeof auiUsedMask);
    uiHardwareLevel = s.uiHardwareLevel;
    uiSamplerCapability = s.uiSamplerCapability;
    return MTRUE;
}

void LightingGroup::Init(RsContextHolder*) {
    uiFlags = uiEnabledLights = 0;
    afAmbient[0] = afAmbient[1] = afAmbient[2] = afAmbient[3] = 0.0f;
    oFront.Reset();
    oBack.Reset();
    oActive.Clear();
    uiBits = LightingBits::kDefault;
}

// Lights and materials carry flags of their own, so they must be cleared along with the group's.
void LightingGroup::ClearFlags() {
    uiFlags = uiEnabledLights = 0;
    oFront.ClearFlags();
    oBack.ClearFlags();
    for (RsLightRecord& l : oActive) l.ClearFlags();
}

void LightingGroup::RaiseFlags() {
    uiFlags = uiEnabledLights = 0xFFFFFFFFu;
    oFront.RaiseFlags();
    oBack.RaiseFlags();
    for (RsLightRecord& l : oActive) l.RaiseFlags();
}

// uiEnabledLights collects the ORed change flags of the active lights; it is not a mask of light
// numbers. Light changes are reported there and not in uiFlags.
void LightingGroup::UpdateFrom(const LightingGroup& s) {
    uiFlags = uiEnabledLights = 0;
    // This group's own uiBits decide, and they are not updated here. With lighting off nothing is
    // copied; the differences remain and are found by a later update with lighting on.
    if (!LightingBits::kEnable.Get(uiBits)) return;
    if (!SameBits(afAmbient, s.afAmbient, sizeof afAmbient)) {
        memcpy(afAmbient, s.afAmbient, sizeof afAmbient);
        uiFlags |= LightingFlags::Flag(LightingFlags::kAmbient);
    }
    oFront.UpdateFrom(s.oFront);
    if (oFront.uiFlags != 0) uiFlags |= LightingFlags::Flag(LightingFlags::kMaterials);
    // The back material is compared only when this bit is set, and it reports through the same
    // flag as the front one.
    if (LightingBits::kExtended2.Get(uiBits)) {
        oBack.UpdateFrom(s.oBack);
        if (oBack.uiFlags != 0) uiFlags |= LightingFlags::Flag(LightingFlags::kMaterials);
    }
    const MUINT32 n = LightingBits::kCount.Get(s.uiBits);
    RsLightRecord proto{};
    proto.Reset();
    // The mirror was chosen by its key, which covers the light count.
    if (!oActive.Resize(n < s.oActive.Size() ? n : s.oActive.Size(), proto)) return;
    for (MUINT32 i = 0; i < oActive.Size(); ++i) {
        oActive[i].UpdateFrom(s.oActive[i]);
        uiEnabledLights |= oActive[i].uiFlags;
    }
}

MBOOL LightingGroup::CopyFrom(const LightingGroup& s) {
    RsLightRecord proto{};
    proto.Reset();
    if (!oActive.Resize(s.oActive.Size(), proto)) return MFALSE;
    uiFlags = s.uiFlags;
    uiEnabledLights = s.uiEnabledLights;
    memcpy(afAmbient, s.afAmbient, sizeof afAmbient);
    oFront = s.oFront;
    oBack = s.oBack;
    uiBits = s.uiBits;
    for (MUINT32 i = 0; i < s.oActive.Size(); ++i) {
        oActive[i] = s.oActive[i];
        // The flags were copied with each light, so ORing them in again makes sure the summary
        // covers every light.
        uiEnabledLights |= oActive[i].uiFlags;
    }
    return MTRUE;
}

// Resets the plain fields but leaves poFixed, oSamplers and oStages alone, so an allocated block
// and the array sizes survive.
void PixelStageGroup::Init(RsContextHolder* h) {
    for (MUINT32& w : auiFlagWords) w = 0;
    uiModeBits = 0;
    uiTextureFactor = 0;
    ullWrap = ullTexCoordIndex = 0;
    for (Slot* s : {&oSlot5, &oSlot7, &oSlot1, &oSlot2, &oSlot3, &oStipple, &oSlot9}) *s = Slot{0, nullptr};
    uiConstantVersion = uiBoolVersion = uiIntVersion = uiFixedVersion = 0;
    pConstants = nullptr;
    puiBool = puiBoolMask = puiPackedInt = nullptr;
    paiInt = nullptr;
    pStageConstants = nullptr;
    apSlotPair[0] = apSlotPair[1] = nullptr;
    uiPixelShader = 0;
    aucModeBytes[0] = aucModeBytes[1] = 1;
    uiPrimitiveType = 0;
    uiPixelShaderObject = 0;
    // Only the low eleven bits are cleared; the higher ones keep their value, so uiPixelFlags must
    // be defined before this call.
    uiPixelFlags &= ~0x7FFu;
    uiActiveStages = uiActiveSamplers = 0;
    puiHolderWord = HolderWordOf(h);
    uiHardwareLevel = HolderLevel(h);
    uiExtendedFlag = HolderExtended(h);
    uiCapability = Capability(h);
    uiSamplerCapability = SamplerCapability(h);
    memset(auiStipple, 0, sizeof auiStipple);
    // These copies come from the two capability words, so they must follow their assignment above.
    // Entry 1 is bit 3 of the sampler capability, so 0x8 gives 1 and 0x7 gives 0; entry 2 is bit 0
    // of the capability word.
    auiCapabilityCopy[0] = uiCapability;
    auiCapabilityCopy[1] = (uiSamplerCapability >> 3) & 1;
    auiCapabilityCopy[2] = uiCapability & 1;
    uiValueList = 0;
}

void PixelStageGroup::RaiseFlags() {
    for (MUINT32& w : auiFlagWords) w = 0xFFFFFFFFu;
    for (SamplerRecord& r : oSamplers) r.auiFlags[0] = r.auiFlags[1] = 0xFFFFFFFFu;
    for (TextureStageRecord& t : oStages) t.uiFlags = 0xFFFFFFFFu;
}

// Updates stages and samplers first, gathering their flags, then compares the group's own state.
// The summaries kStages and kSamplers are raised near the end from the gathered words.
void PixelStageGroup::UpdateFrom(const PixelStageGroup& s) {
    using namespace PixelBits;
    for (MUINT32& w : auiFlagWords) w = 0;
    MUINT32& f = Flags();
    for (MUINT32 i = 0; i < oStages.Size() && i < s.oStages.Size(); ++i) {
        oStages[i].UpdateFrom(s.oStages[i]);
        StageFlags() |= oStages[i].uiFlags;
    }
    for (MUINT32 i = 0; i < oSamplers.Size() && i < s.oSamplers.Size(); ++i) {
        oSamplers[i].UpdateFrom(s.oSamplers[i]);
        SamplerFlags()[0] |= oSamplers[i].auiFlags[0];
        SamplerFlags()[1] |= oSamplers[i].auiFlags[1];
    }
    if (uiModeBits != s.uiModeBits) {
        const MUINT32 d = uiModeBits ^ s.uiModeBits;
        if (d & (kState41.Mask() | kState144.Mask())) f |= PixelFlags::Flag(PixelFlags::kStates41And144);
        if (d & kState213.Mask()) f |= PixelFlags::Flag(PixelFlags::kState213);
        // This bit reports through the same flag as slot 3, so a reader of the flag has to
        // consider both.
        if (d & kOverLimit.Mask()) f |= PixelFlags::Flag(PixelFlags::kSlot3OrLargeDraw);
        uiModeBits = s.uiModeBits;
    }
    if (uiTextureFactor != s.uiTextureFactor) {
        uiTextureFactor = s.uiTextureFactor;
        f |= PixelFlags::Flag(PixelFlags::kTextureFactor);
    }
    // The version decides whether a slot is copied, and the pointer comes along with it. Slots 1
    // and 2 share one flag.
    auto slot = [&f](Slot& m, const Slot& src, MUINT32 bit) {
        if (m.uiVersion != src.uiVersion) {
            m = src;
            f |= PixelFlags::Flag(bit);
        }
    };
    slot(oSlot7, s.oSlot7, PixelFlags::kSlot7);
    slot(oSlot1, s.oSlot1, PixelFlags::kSlots1And2);
    slot(oSlot2, s.oSlot2, PixelFlags::kSlots1And2);
    slot(oSlot3, s.oSlot3, PixelFlags::kSlot3OrLargeDraw);
    slot(oStipple, s.oStipple, PixelFlags::kStipple);
    slot(oSlot9, s.oSlot9, PixelFlags::kSlot9);
    // For constants only the version is taken over; the pointers to the values are left alone and
    // change only in CopyFrom.
    if (uiConstantVersion != s.uiConstantVersion) {
        uiConstantVersion = s.uiConstantVersion;
        f |= PixelFlags::Flag(PixelFlags::kFloatConstants);
    }
    if (uiBoolVersion != s.uiBoolVersion) {
        uiBoolVersion = s.uiBoolVersion;
        f |= PixelFlags::Flag(PixelFlags::kBoolConstants);
    }
    if (uiIntVersion != s.uiIntVersion) {
        uiIntVersion = s.uiIntVersion;
        f |= PixelFlags::Flag(PixelFlags::kIntConstants);
    }
    if (aucModeBytes[0] != s.aucModeBytes[0] || aucModeBytes[1] != s.aucModeBytes[1]) {
        aucModeBytes[0] = s.aucModeBytes[0];
        aucModeBytes[1] = s.aucModeBytes[1];
        f |= PixelFlags::Flag(PixelFlags::kModeBytes);
    }
    if (uiFixedVersion != s.uiFixedVersion) {
        uiFixedVersion = s.uiFixedVersion;
        // The contents are copied only if both sides have a block, while the version and the
        // shader flag move on in either case.
        if (poFixed != nullptr && s.poFixed != nullptr) memcpy(poFixed, s.poFixed, sizeof(FixedFragmentState));
        f |= PixelFlags::Flag(PixelFlags::kShader);
    }
    if (StageFlags() != 0) f |= PixelFlags::Flag(PixelFlags::kStages);
    if (SamplerFlags()[0] != 0 || SamplerFlags()[1] != 0) f |= PixelFlags::Flag(PixelFlags::kSamplers);
    uiValueList = s.uiValueList;
}

MBOOL PixelStageGroup::CopyFrom(const PixelStageGroup& s) {
    SamplerRecord sp{};
    sp.Init();
    TextureStageRecord tp{};
    tp.Init();
    // Everything that can fail, here and in the allocation below, is done before the plain fields
    // are copied. On MFALSE those are unchanged, though the arrays may already have new sizes.
    if (!oSamplers.Resize(s.oSamplers.Size(), sp) || !oStages.Resize(s.oStages.Size(), tp)) return MFALSE;
    // The block is this group's own, unlike the other pointers, which are shared with the source.
    // It is allocated once and reused by later copies; a new one gets its contents from the memcpy
    // further down.
    if (s.poFixed != nullptr && poFixed == nullptr) {
        poFixed = static_cast<FixedFragmentState*>(g_poAllocator->Alloc(sizeof(FixedFragmentState)));
        if (poFixed == nullptr) return MFALSE;
    }
    memcpy(auiFlagWords, s.auiFlagWords, sizeof auiFlagWords);
    uiModeBits = s.uiModeBits;
    uiTextureFactor = s.uiTextureFactor;
    ullWrap = s.ullWrap;
    for (MUINT32 i = 0; i < s.oSamplers.Size(); ++i) {
        oSamplers[i] = s.oSamplers[i];
        // The flag words were copied above, so the flags of each record are added to them, not put
        // in their place.
        SamplerFlags()[0] |= oSamplers[i].auiFlags[0];
        SamplerFlags()[1] |= oSamplers[i].auiFlags[1];
    }
    for (MUINT32 i = 0; i < s.oStages.Size(); ++i) {
        oStages[i] = s.oStages[i];
        StageFlags() |= oStages[i].uiFlags;
    }
    ullTexCoordIndex = s.ullTexCoordIndex;
    oSlot5 = s.oSlot5;
    oSlot7 = s.oSlot7;
    oSlot1 = s.oSlot1;
    oSlot2 = s.oSlot2;
    oSlot3 = s.oSlot3;
    oStipple = s.oStipple;
    oSlot9 = s.oSlot9;
    uiConstantVersion = s.uiConstantVersion;
    pConstants = s.pConstants;
    uiBoolVersion = s.uiBoolVersion;
    puiBool = s.puiBool;
    puiBoolMask = s.puiBoolMask;
    uiIntVersion = s.uiIntVersion;
    paiInt = s.paiInt;
    puiPackedInt = s.puiPackedInt;
    uiFixedVersion = s.uiFixedVersion;
    if (poFixed != nullptr && s.poFixed != nullptr) memcpy(poFixed, s.poFixed, sizeof(FixedFragmentState));
    pStageConstants = s.pStageConstants;
    apSlotPair[0] = s.apSlotPair[0];
    apSlotPair[1] = s.apSlotPair[1];
    uiPixelShader = s.uiPixelShader;
    aucModeBytes[0] = s.aucModeBytes[0];
    aucModeBytes[1] = s.aucModeBytes[1];
    uiPrimitiveType = s.uiPrimitiveType;
    uiPixelShaderObject = s.uiPixelShaderObject;
    uiPixelFlags = s.uiPixelFlags;
    uiActiveStages = s.uiActiveStages;
    uiActiveSamplers = s.uiActiveSamplers;
    puiHolderWord = s.puiHolderWord;
    uiHardwareLevel = s.uiHardwareLevel;
    uiExtendedFlag = s.uiExtendedFlag;
    uiCapability = s.uiCapability;
    uiSamplerCapability = s.uiSamplerCapability;
    memcpy(auiStipple, s.auiStipple, sizeof auiStipple);
    memcpy(auiCapabilityCopy, s.auiCapabilityCopy, sizeof auiCapabilityCopy);
    uiValueList = s.uiValueList;
    return MTRUE;
}

void RasterGroup::Init(RsContextHolder* h) {
    uiFlags = 0;
    // The low four bits are set and bit 4 is the extended flag: 31 for an extended holder, 15
    // otherwise.
    uiRasterBits = 15u | (HolderExtended(h) << 4);
    afPointSize[0] = afPointSize[1] = afPointSize[2] = 1.0f;
    afPointScale[0] = 1.0f;
    afPointScale[1] = afPointScale[2] = 0.0f;
    uiSlopeBias = uiDepthBias = 0;
    uiState220 = 0;
    fDepthScale = 0.0f;
    uiRasterValue = 0;
    fLineWidth = 1.0f;
    uiSlot6Version = uiSlot10Version = 0;
    poSlot6 = poSlot10 = nullptr;
    uiWord = RasterBits::kDefaultWord;
}

// ---------------------------------------------------------------------------
// Draw-side records

void DrawSetupRecord::Init(RsContextHolder* h) {
    // Clearing the whole object must come before the holder values are stored. It also means that
    // no member may need a constructor to be valid.
    memset(this, 0, sizeof *this);
    puiHolderWord = HolderWordOf(h);
    uiHardwareLevel = HolderLevel(h);
    uiExtendedFlag = HolderExtended(h);
}

void VertexFetchRecord::Init() {
    // The wipe has to come first, because oPart.Init and the addresses below would otherwise be
    // lost. The cast to void pointer tells the compiler that overwriting the object's bytes is
    // intended.
    memset(static_cast<void*>(this), 0, sizeof *this);
    oPart.Init();
    for (PackedElement& e : aElements) e.oAddress = kDefaultSurfaceAddress;
    // kNoHighest stands for no highest element yet, a state that the cleared record does not spell
    // out.
    uiHighest = kNoHighest;
}

void PixelSetupRecord::Init(RsContextHolder* h) {
    memset(this, 0, sizeof *this);
    uiExtendedFlag = HolderExtended(h);
    // Set after the wipe, because this field starts with all bits on while the rest of the record
    // starts at 0.
    usFieldHigh = 0xFFFF;
}

// Sets its fields one by one without clearing the record, so a field added later needs its own
// line here to get a starting value.
void OutputSetupRecord::Init() {
    oPart.Init();
    ucCountingMask = ucCountingMode = 255;
    uiCountingEnable = 0;
    oMarker = kDefaultSurfaceAddress;
    uiRasterizerWord = 0;
    uiPassFlags = 0;
    uiUseCount = 0;
}
