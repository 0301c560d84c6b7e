// The render state as the render context keeps it: the seven state groups
// of a pipeline, the records inside them, and the draw-side records of a
// context. Every group begins with its change flags; a setter that stores a
// changed value raises the flag bit of what it changed, and versioned
// sub-blocks carry a version word stamped from a process-wide counter.
//
// Packed words whose bytes feed the program key keep their fields at the
// bit positions given by the BitField constants next to them.
#pragma once

#include <stddef.h>

#include <bit>

#include "core/runtime/RecordArray.h"
#include "WDDM/Interface/HwState.h"
#include "WDDM/Interface/RsDrawDevice.h"
#include "core/runtime/MathMatrix.h"
#include "core/runtime/MathVector.h"
class RsContextHolder;
// Kept by pointer: the fixed fragment state and the geometry-shader stage's
// state block are the shader pipeline's records.
struct FixedFragmentState;
struct GsStateBlock;

// Float state is stored and compared by its bit pattern.
namespace RsFloatBits {
constexpr MUINT32 Bits(float f) { return std::bit_cast<MUINT32>(f); }
constexpr float Float(MUINT32 u) { return std::bit_cast<float>(u); }
}  // namespace RsFloatBits

using Mat4f = Matrix<float, 4>;
using Mat4d = Matrix<double, 4>;

// A field of a packed 32-bit word.
struct BitField {
    MUINT32 uiShift;
    MUINT32 uiWidth;
    constexpr MUINT32 Ones() const { return uiWidth >= 32 ? 0xFFFFFFFFu : (1u << uiWidth) - 1; }
    constexpr MUINT32 Mask() const { return Ones() << uiShift; }
    constexpr MUINT32 Get(MUINT32 w) const { return (w >> uiShift) & Ones(); }
    constexpr MUINT32 Put(MUINT32 w, MUINT32 v) const { return (w & ~Mask()) | ((v & Ones()) << uiShift); }
};

// ---------------------------------------------------------------------------
// Version counters

// The kinds of versioned sub-block, in the counters' declaration order.
enum StateVersionKind : MUINT32 {
    kVerNone = 0,
    kVerBlendFactor,
    kVerStencilRef,
    kVerFog,
    kVerStipple,
    kVerStageConstant,
    kVerSamplerLod,
    kVerPixelConstant,
    kVerPixelBool,
    kVerPixelInt,
    kVerFixedFragment,
    kVerScissor,
    kVerWindowClip,
    kVerWindow,
    kVerDepthRange,
    kVerRenderTarget,
    kVerDepthSurface,
    kVerTexture,
    kVerSlot1,  // kVerSlot1 + n - 1 is the counter of slot object n
    kVerSlot10 = kVerSlot1 + 9,
    kVerCount = kVerSlot10 + 1,
};
static_assert(kVerCount == 28, "27 counters after the none entry");

// 27 process-wide counters, zero at load, only pre-incremented; versions
// are only compared for equality, so wrapping is harmless.
struct StateGroupVersion {
    static MUINT32 s_auiCounter[kVerCount];
    static MUINT32 Next(MUINT32 uiKind) { return ++s_auiCounter[uiKind]; }
};

// ---------------------------------------------------------------------------
// Sampler and texture-stage records

// The packed sampler word.
namespace SamplerBits {
inline constexpr BitField kAddressU{0, 3}, kAddressV{3, 3}, kAddressW{6, 3}, kParam12{9, 4}, kParam11{13, 1},
    kBorder{14, 1}, kMagFilter{15, 4}, kMinFilter{19, 4}, kMipFilter{23, 2};
inline constexpr MUINT32 kAddressModes = 0x1FF;
// The last word: level-clamp byte, then the flag byte.
inline constexpr BitField kMaxAnisotropy{0, 5}, kSrgb{5, 1}, kParam10{6, 2}, kParam9{8, 1}, kParam13{9, 1},
    kType35{10, 1}, kType36{11, 1}, kType37NonZero{12, 1}, kType37LowNonZero{13, 1}, kFlagByte{8, 8};
}  // namespace SamplerBits

struct SamplerRecord {
    // Second flag word: bit 0 texture, 1 address modes, 2 border colour, 3
    // filters/anisotropy/sRGB, 4 level-of-detail block, 5 parameters 9-12,
    // 6 border flag, 7 parameter 13.
    MUINT32 auiFlags[2];
    MUINT32 uiPacked;
    MUINT32 uiTextureVersion;
    RsDrawResource* poTexture;
    MUINT32 uiLodVersion;
    MUINT32 uiLodBias;  // float bits
    MUINT32 uiMaxMipLevel;
    MUINT32 uiParam5;
    float fParam6, fParam7;
    MUINT8 ucSmallA;  // low 6 bits of type 37
    MUINT8 ucSmallB;  // top 2 bits of type 37's low byte
    MUINT32 auiBorder[4];
    MUINT32 uiBorderKind;  // 0 packed colour, 1 four floats
    MUINT32 uiElementValue;
    MUINT32 uiLastWord;  // level-clamp byte, flag byte, two zero bytes

    void Init();
    // The defaults of the spare records: address modes, magnification and
    // minification filter, mip filter.
    void InitSpare(MUINT32 uiAddress, MUINT32 uiFilter, MUINT32 uiMip);
    void UpdateFrom(const SamplerRecord& s);
};

// The operation words and the texture-coordinate word of a texture stage.
namespace StageBits {
inline constexpr BitField kColourOp{0, 5}, kColourArg0{5, 6}, kColourArg1{11, 6}, kColourArg2{17, 6}, kResultArg{23, 3};
inline constexpr BitField kAlphaOp{0, 5}, kAlphaArg0{5, 6}, kAlphaArg1{11, 6}, kAlphaArg2{17, 6};
inline constexpr BitField kTransformCount{0, 3}, kProjected{3, 1}, kGenMode{4, 3};
// Sampler parameters 0-4 in the texture-coordinate word.
inline constexpr BitField kParam[5] = {{7, 4}, {11, 4}, {15, 4}, {19, 4}, {23, 4}};
}  // namespace StageBits

// Change flags of a sampler record's second flag word, by bit number.
namespace SamplerRecordFlags {
enum : MUINT32 {
    kTexture = 0,
    kAddress = 1,
    kBorderColour = 2,
    kFilters = 3,        // filters, anisotropy, sRGB
    kLevelOfDetail = 4,  // the level-of-detail block, sampler states 35-37
    kParams = 5,         // sampler parameters 9-12
    kBorderFlag = 6,
    kParam13 = 7,
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
static_assert(Flag(kFilters) == 8 && Flag(kParam13) == 0x80);
}  // namespace SamplerRecordFlags

// Change flags of a texture-stage record (and of the pixel-stage group's
// accumulated stage flags), by bit number.
namespace TextureStageFlags {
enum : MUINT32 {
    kOperations = 0,  // operations and arguments
    kBump = 1,        // bump matrix, luminance scale and offset
    kTexCoord = 2,    // texture-coordinate and transform fields
    kConstant = 3,
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
static_assert(Flag(kBump) == 2 && Flag(kConstant) == 8);
}  // namespace TextureStageFlags

struct TextureStageRecord {
    // Bit 0 operations and arguments; 1 bump matrix, luminance scale and
    // offset; 2 texture-coordinate and transform fields; 3 constant colour.
    MUINT32 uiFlags;
    MUINT32 uiVersion;
    float afBump[4];  // elements 00, 10, 01, 11
    float fLuminanceScale, fLuminanceOffset;
    float afConstant[4];
    MUINT32 uiOp1, uiOp2, uiTexCoord;

    void Init();
    void UpdateFrom(const TextureStageRecord& s);
};

// ---------------------------------------------------------------------------
// Material and light records

// Change flags of a material record, by bit number.
namespace MaterialFlags {
enum : MUINT32 {
    kDerived = 0,
    kPower = 1,
    kDiffuse = 2,
    kSpecular = 3,
    kAmbient = 4,
    kEmissive = 5,
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
// What a new material raises: every value, the derived word by Derive.
inline constexpr MUINT32 kValues = Flag(kPower) | Flag(kDiffuse) | Flag(kSpecular) | Flag(kAmbient) | Flag(kEmissive);
static_assert(kValues == 0x3E);
}  // namespace MaterialFlags

// Change flags of a light record, by bit number.
namespace LightFlags {
enum : MUINT32 {
    kDerived = 0,
    kDiffuse = 1,
    kSpecular = 2,
    kAmbient = 3,
    kPosition = 4,
    kDirection = 5,
    kRange = 6,
    kFalloff = 7,
    kAttenuation = 8,
    kAngles = 9,  // theta and phi
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
// What a new description raises: every value, the derived word by Derive.
inline constexpr MUINT32 kValues = Flag(kAngles + 1) - Flag(kDiffuse);
static_assert(kValues == 0x3FE);
}  // namespace LightFlags

struct RsMaterialRecord {
    float afDiffuse[4];
    float afAmbient[4];
    float afSpecular[3];
    float fPower;
    float afEmissive[4];
    MUINT32 uiFlags;  // bit 0 derived word, 1 power, 2 diffuse, 3 specular, 4 ambient, 5 emissive
    MUINT32 uiVersion;
    MUINT32 uiDerived;

    // 17 floats: diffuse 4, ambient 4, specular 4 (alpha not kept), emissive 4, power.
    void Set(const float* pf);
    void Get(float* pf) const;
    void Derive();
    void Reset();
    void ClearFlags() { uiFlags = 0; }
    void RaiseFlags() { uiFlags = 0xFFFFFFFFu; }
    void UpdateFrom(const RsMaterialRecord& s);
};

struct RsLightRecord {
    static constexpr MUINT32 kPoint = 1, kSpot = 2;
    static constexpr MUINT32 kDescriptionWords = 26;

    MUINT32 uiType;
    float afDiffuse[4];
    float afSpecular[4];
    float afAmbient[4];
    float afPosition[4];
    float afDirection[4];
    float fRange;
    float fFalloff;
    float afAttenuation[3];
    float fTheta, fPhi;
    MUINT32 uiFlags;  // bit 0 derived, 1 diffuse, 2 specular, 3 ambient, 4 position, 5 direction,
                      // 6 range, 7 falloff, 8 attenuation, 9 theta and phi
    MUINT32 uiVersion;
    MUINT32 uiIndex;
    MUINT32 uiDerived;

    // A 26-word description: type, diffuse 4, specular 4, ambient 4,
    // position 3, direction 3, range, falloff, attenuation 3, theta, phi.
    void Set(MUINT32 uiLightIndex, const MUINT32* puiDescription);
    void Get(MUINT32* puiDescription, MUINT32* puiIndex) const;
    void Derive();
    void Reset();
    void ClearFlags() { uiFlags = 0; }
    void RaiseFlags() { uiFlags = 0xFFFFFFFFu; }
    void UpdateFrom(const RsLightRecord& s);
};
static_assert(sizeof(RsLightRecord) == 128);
static_assert(offsetof(RsLightRecord, uiIndex) == 30 * 4);

// ---------------------------------------------------------------------------
// Constant blocks

struct ShaderConstantBlock {
    MUINT32 auiBool[16];
    MUINT32 uiBoolMask;
    MINT32 aaiInt[16][4];
    MUINT32 auiPackedInt[16];  // bytes x, y, z, x of integer constant n
};

// ---------------------------------------------------------------------------
// The seven state groups and the generator's two binding groups

struct FogStateGroup {
    MUINT32 uiFlags;  // bit 0 fog colour, bit 2 any other fog value
    float fRangeStart, fRangeEnd;
    MUINT32 uiVersion;
    MUINT32 uiColour;
    MUINT32 uiStart, uiEnd, uiDensity;  // float bits as passed
    float fDepthScale;
    MUINT32 uiMode;
    MUINT32 uiExtendedFlag;

    void SetDefaults(RsContextHolder* poHolder);
};
namespace FogBits {
inline constexpr BitField kEnable{0, 1}, kRange{1, 1}, kUnitRange{2, 1}, kTableMode{3, 2}, kVertexMode{5, 2},
    kExtended19{7, 1};
}
// Change flags of FogStateGroup, by bit number.
namespace FogFlags {
enum : MUINT32 {
    kColour = 0,
    kValues = 2,  // range, start, end, density, depth scale
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
static_assert(Flag(kColour) == 1 && Flag(kValues) == 4);
}  // namespace FogFlags

// Change flags of MainStateGroup, by bit number.
namespace MainFlags {
enum : MUINT32 {
    kRenderTarget = 0,
    kDither = 1,
    kWriteMasks = 2,       // colour write masks and plane mask, with kWriteMasksB
    kTargetWriteMask = 3,  // 3 to 9: the write mask of targets 1 to 7
    kWriteMasksB = 10,
    kMultisample = 12,
    kAlphaTest = 13,
    kBlend = 14,
    kBlendFactor = 15,
    kSrgbWrite = 16,
    kDepthSurface = 18,
    kDepthRange = 19,
    kDepth = 20,
    kStencil = 21,
    kScissor = 22,
    kWindow = 23,
    kWindowOffset = 24,
    kPrimitiveType = 25,
    kSlotObjects = 26,
    kFillMode = 27,
    kExtended7 = 28,
    kExtended8 = 29,
    kRasterOp = 30,
    kExtended9 = 32,
    kExtended23 = 33,
    kExtended5 = 34,
    kSlotWord = 35,
    kState213 = 36,
    kPixelShader = 37,
    kDepthBias = 38,
};
constexpr MUINT64 Flag(MUINT32 uiBit) { return MUINT64(1) << uiBit; }
// Bits 0-31 are marked at initialisation and cleared after a draw as one set.
inline constexpr MUINT64 kMarkedSet = 0xFFFFFFFFull;
static_assert(kTargetWriteMask + 6 == 9 && Flag(kDepthSurface) == 0x40000 && Flag(kDepthBias) == 0x4000000000ull);
static_assert(kMarkedSet == Flag(32) - 1 && Flag(kRasterOp) < kMarkedSet && Flag(kExtended9) > kMarkedSet);
}  // namespace MainFlags

struct MainStateGroup {
    static constexpr MUINT32 kTargets = 8;
    // Flag bits 0-31 are marked and cleared as a whole; 32-39 by their setters.
    MUINT64 ullFlags;
    MUINT32 uiDepthBits;
    MUINT8 aucStencilOps[4];  // front fail | depth-fail << 4, front pass | function << 4, then back
    MUINT32 uiTargetVersion;
    RsDrawResource* apTarget[kTargets];
    MUINT32 uiDepthVersion;
    RsDrawResource* poDepth;
    MUINT32 uiSlot8Version;
    RsDrawResource* poSlot8;
    MUINT32 uiSlot4Version;
    RsDrawResource* poSlot4;
    RsDrawResource* poSlotWord;
    MUINT32 uiDepthRangeVersion;
    float afDepthRange[4];  // pair A (scale, offset), pair B
    MUINT32 uiStencilVersion;
    MUINT32 auiStencil[6];  // front reference, mask, write mask; back ones
    MUINT32 uiWindowVersion;
    MINT32 aiWindow[4];
    MINT32 aiWindowOffset[2];
    MUINT32 uiScissorVersion;
    MINT32 aiScissor[4];
    MUINT32 uiWindowClipVersion;
    MINT32 aiWindowClip[4];
    MUINT32 uiWindowValue;
    MUINT32 uiBlendFactorVersion;
    MUINT32 uiBlendFactor;
    float afBlendColour[4];
    MUINT32 uiMultisampleMode;
    MUINT32 uiMultisampleMask;
    MUINT32 uiAlphaRef;
    MUINT32 uiExtended25;  // float bits
    MUINT32 uiOutputBits;
    MUINT8 ucBlendEnable;
    MUINT32 uiBlendBits;
    MUINT32 auiWriteMask[kTargets];
    MUINT32 uiPlaneMask;
    MUINT32 uiRasterOp;
    const MUINT32* puiHolderWord;
    MUINT32 uiHardwareLevel;
    MUINT32 uiExtendedFlag;
    MUINT8 ucModeByte;  // bits 0-1 set at default initialisation: the depth-stencil mode

    void SetDefaults(RsContextHolder* poHolder);
    void UpdateFrom(const MainStateGroup& s);
    MBOOL NeedsAlternateDependencies() const;
    MBOOL IsTriangleInPolygonMode() const;
};
namespace MainBits {
inline constexpr BitField kDither{0, 1}, kDepthWrite{1, 1}, kScissorTest{2, 1}, kStencil{3, 1}, kTwoSided{4, 1},
    kDepthEnable{5, 2}, kDepthFunc{7, 4}, kPrimClass{11, 4}, kFill{15, 2}, kExtended9{17, 1}, kExt23Bit2{18, 1},
    kExtended24{19, 1}, kState213{20, 1}, kBiasNonZero{21, 1}, kSlopeNonZero{22, 1};
inline constexpr BitField kMsaa{0, 1}, kWriteMaskMode{1, 1}, kPlaneMaskMode{2, 1}, kNonCopy{3, 1}, kAlphaTest{4, 1},
    kState219{5, 1}, kSpare{6, 1}, kAlphaFunc{7, 4}, kSrgbWrite{11, 1}, kExtended7{12, 1}, kExtended8{13, 1},
    kExt23Bit0{14, 1}, kExt23Bit3{15, 1}, kExt23Bit1{16, 1}, kExtended5{17, 2}, kNoPixelShader{19, 1};
inline constexpr BitField kSeparateAlpha{0, 1}, kBlendOp{1, 3}, kAlphaBlendOp{4, 3}, kSrcAlpha{7, 5}, kSrc{12, 5},
    kDstAlpha{17, 5}, kDst{22, 5};
}  // namespace MainBits

struct VertexStageGroup {
    // Flags: 0 vertex program; 1 vertex shader and record; 2 samplers; 3
    // world; 4 view; 5 projection; 6 auxiliary; 7 texture matrices; 8, 9, 10
    // float, boolean, integer constants; 11 blend and tween; 12 clip
    // planes; 17-20, 23 the flag bits.
    MUINT32 uiFlags;
    MUINT32 uiWorldChanged;
    MUINT32 auiSamplerFlags[2];
    RecordArray<SamplerRecord> oSamplers;
    Mat4f* pWorld;
    Mat4f* pView;
    Mat4f* pProjection;
    Mat4f* pAux;
    Mat4f* pTexture;
    Mat4d* pWorldD;
    Mat4d* pViewD;
    Mat4d* pProjectionD;
    Mat4d* pAuxD;
    Mat4d* pTextureD;
    MUINT32 auiMatrixCount[5];  // world, view, projection, auxiliary, texture
    MUINT32 uiConstantCount;
    Vec4f* pConstants;
    MUINT32 uiBoolCount;
    MUINT32* puiBool;
    MUINT32* puiBoolMask;
    MUINT32 uiIntCount;
    MINT32 (*paiInt)[4];
    MUINT32* puiPackedInt;
    MUINT32 uiClipCount;
    MUINT32 uiClipEnable;
    Vec4f avClipPlane[6];
    Vec4d avClipPlaneD[6];
    float fTween;
    MUINT32 uiVertexFlags;
    MUINT32 uiProgram;
    MUINT32 uiShader;
    MUINT32 auiRecord[7];
    MUINT32 uiBlend;
    MUINT32 auiUsedMask[2];
    MUINT32 uiHardwareLevel;
    MUINT32 uiSamplerCapability;

    void Init(RsContextHolder* poHolder);
    void ClearFlags() { uiFlags = uiWorldChanged = auiSamplerFlags[0] = auiSamplerFlags[1] = 0; }
    void RaiseFlags();
    void SetClipPlaneEnable(MUINT32 uiValue);
    void UpdateFrom(const VertexStageGroup& s);
    MBOOL CopyFrom(const VertexStageGroup& s);
};
namespace VertexBits {
inline constexpr BitField kIndexedBlend{0, 1}, kClipPlanes{1, 6}, kExtended{7, 1}, kFlagA{8, 1}, kDepthEnable{9, 1},
    kGroupFlag{10, 1}, kFlagC{11, 1}, kFlagB{12, 1}, kEdgeFlag{13, 1};
}

// Change flags of VertexStageGroup, by bit number.
namespace VertexFlags {
enum : MUINT32 {
    kProgram = 0,
    kShader = 1,  // vertex shader and vertex record
    kSamplers = 2,
    kWorld = 3,
    kView = 4,
    kProjection = 5,
    kAuxiliary = 6,
    kTextureMatrices = 7,
    kFloatConstants = 8,
    kBoolConstants = 9,
    kIntConstants = 10,
    kBlend = 11,  // vertex blend, indexed blend, tween factor
    kClipPlanes = 12,
    kFlagA = 17,
    kDepthEnable = 18,
    kGroupFlag = 19,
    kFlagC = 20,
    kFlagB = 23,
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
static_assert(kTextureMatrices - kWorld == 4 && Flag(kClipPlanes) == 0x1000 && Flag(kFlagB) == 0x800000);
}  // namespace VertexFlags

struct LightingGroup {
    static constexpr MUINT32 kMaxActive = 12;
    // Flags: 0 enable; 1 light list; 2 ambient; 3 local viewer; 4 normalize;
    // 5, 6, 7 extended states 4, 1, 2; 8 colour material; 9 materials; 10
    // extended state 5.
    MUINT32 uiFlags;
    MUINT32 uiEnabledLights;
    float afAmbient[4];
    RsMaterialRecord oFront;
    RsMaterialRecord oBack;
    RecordArray<RsLightRecord> oActive;
    MUINT32 uiBits;

    void Init(RsContextHolder* poHolder);
    void ClearFlags();
    void RaiseFlags();
    void UpdateFrom(const LightingGroup& s);
    MBOOL CopyFrom(const LightingGroup& s);
};
namespace LightingBits {
inline constexpr BitField kEnable{0, 1}, kCount{1, 5}, kAmbientZero{6, 1}, kLocalViewer{7, 1}, kNormalize{8, 1},
    kExtended4{9, 1}, kExtended1{10, 1}, kExtended2{11, 1}, kColourVertex{12, 1}, kExtended5{13, 2}, kDiffuse{15, 2},
    kSpecular{17, 2}, kAmbient{19, 2}, kEmissive{21, 2}, kBackDiffuse{23, 2}, kBackSpecular{25, 2}, kBackAmbient{27, 2},
    kBackEmissive{29, 2};
inline constexpr MUINT32 kDefault = 0x1494B4C1u;
}  // namespace LightingBits

// Change flags of LightingGroup, by bit number.
namespace LightingFlags {
enum : MUINT32 {
    kEnable = 0,
    kLights = 1,  // the light list
    kAmbient = 2,
    kLocalViewer = 3,
    kNormalize = 4,
    kExtended4 = 5,
    kExtended1 = 6,
    kExtended2 = 7,
    kColourMaterial = 8,
    kMaterials = 9,  // material and colour-material setters
    kExtended5 = 10,
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
static_assert(Flag(kMaterials) == 0x200 && Flag(kExtended5) == 0x400);
}  // namespace LightingFlags

// Change flags of PixelStageGroup (its first flag word), by bit number.
namespace PixelFlags {
enum : MUINT32 {
    kShader = 0,  // pixel shader and fixed fragment state
    kFloatConstants = 1,
    kBoolConstants = 2,
    kIntConstants = 3,
    kStages = 4,  // texture-stage states, texture bindings, legacy sampler states
    kSamplers = 5,
    kTexCoordIndex = 6,
    kFlat = 7,
    kSpecular = 8,
    kWrap = 9,
    kStates41And144 = 10,
    kTextureFactor = 12,
    kSlots1And2 = 13,
    kSlot3OrLargeDraw = 14,
    kSlot7 = 15,
    kStipple = 16,
    kSlot9 = 17,
    kModeBytes = 18,
    kFlagA = 19,
    kFlagB = 20,
    kExtended6 = 21,  // extended states 6 and 29
    kSlotPair = 22,
    kPrimitiveType = 23,
    kExtended10 = 24,
    kExtended27 = 25,
    kExtended28 = 26,
    kShaderObject = 27,
    kExtended30 = 28,
    kExtended31 = 29,
    kState213 = 31,
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
static_assert(Flag(kStipple) == 0x10000 && Flag(kShaderObject) == 0x8000000 && Flag(kState213) == 0x80000000u);
}  // namespace PixelFlags

struct PixelStageGroup {
    static constexpr MUINT32 kSamplers = 28;
    // Six flag words: the change flags, the accumulated stage flags, the
    // two accumulated sampler words and two spare words.
    MUINT32 auiFlagWords[6];
    MUINT32& Flags() { return auiFlagWords[0]; }
    MUINT32& StageFlags() { return auiFlagWords[1]; }
    MUINT32* SamplerFlags() { return &auiFlagWords[2]; }
    MUINT32 uiModeBits;
    MUINT32 uiTextureFactor;
    MUINT64 ullWrap;
    RecordArray<SamplerRecord> oSamplers;
    RecordArray<TextureStageRecord> oStages;
    MUINT64 ullTexCoordIndex;
    struct Slot {
        MUINT32 uiVersion;
        RsDrawResource* poValue;
    };
    Slot oSlot5, oSlot7, oSlot1, oSlot2, oSlot3;
    Slot oStipple;  // its value is the context's default texture
    Slot oSlot9;
    MUINT32 uiConstantVersion;
    Vec4f* pConstants;
    MUINT32 uiBoolVersion;
    MUINT32* puiBool;
    MUINT32* puiBoolMask;
    MUINT32 uiIntVersion;
    MINT32 (*paiInt)[4];
    MUINT32* puiPackedInt;
    MUINT32 uiFixedVersion;
    FixedFragmentState* poFixed;
    Vec4f* pStageConstants;
    RsDrawResource* apSlotPair[2];
    MUINT32 uiPixelShader;
    MUINT8 aucModeBytes[2];
    MUINT32 uiPrimitiveType;
    MUINT32 uiPixelShaderObject;
    MUINT32 uiPixelFlags;
    MUINT32 uiActiveStages;
    MUINT32 uiActiveSamplers;
    // Holder word, hardware level, extended-constant flag, capability word,
    // sampler-capability word.
    const MUINT32* puiHolderWord;
    MUINT32 uiHardwareLevel;
    MUINT32 uiExtendedFlag;
    MUINT32 uiCapability;
    MUINT32 uiSamplerCapability;
    MUINT32 auiStipple[32];
    MUINT32 auiCapabilityCopy[3];
    MUINT32 uiValueList;  // the store's value list the pixel shader reads (object-code side)

    void Init(RsContextHolder* poHolder);
    void RaiseFlags();
    void UpdateFrom(const PixelStageGroup& s);
    MBOOL CopyFrom(const PixelStageGroup& s);
};
namespace PixelBits {
inline constexpr BitField kFlat{0, 1}, kSpecular{1, 1}, kState41{2, 1}, kState144{3, 1}, kExtended1{4, 1},
    kState213{5, 1}, kOverLimit{6, 1};
inline constexpr BitField kFlagA{0, 1}, kFlagB{1, 1}, kExt29Bit0{2, 1}, kExt29Bit1{3, 1}, kExtended6{4, 1},
    kExtended10{5, 1}, kExtended27{6, 1}, kExtended28{7, 1}, kMultisample{8, 1}, kExtended30{9, 1}, kExtended31{10, 1};
}  // namespace PixelBits

// The geometry-shader stage's state block (stream-output targets,
// viewports and scissor rectangles with change flags).
using GeometryStageGroup = GsStateBlock;

struct RasterGroup {
    // Flags: 0 primitive type; 1 fill; 2 cull; 3 shade; 4 depth enable; 5
    // last pixel; 6 clipping; 7 state 214; 8 point sizes; 9 sprite; 10
    // extended 26; 11 point scale; 12 depth bias and neighbours; 13 line
    // width; 17 raster value; 18 slot 6; 19 extended 21; 20 slot 10.
    MUINT32 uiFlags;
    MUINT32 uiRasterBits;  // low byte: cull, depth enable, clipping, extended flag, extended 16-18
    float afPointSize[3];
    float afPointScale[3];
    MUINT32 uiSlopeBias;  // float bits
    MUINT32 uiDepthBias;  // float bits
    MUINT32 uiState220;
    float fDepthScale;
    MUINT32 uiRasterValue;
    float fLineWidth;
    MUINT32 uiSlot6Version;
    RsDrawResource* poSlot6;
    MUINT32 uiSlot10Version;
    RsDrawResource* poSlot10;
    MUINT32 uiWord;

    void Init(RsContextHolder* poHolder);
};
namespace RasterBits {
inline constexpr BitField kCull{0, 2}, kDepthEnable{2, 1}, kClipping{3, 1}, kExtended{4, 1}, kExtended16{5, 1},
    kExtended17{6, 1}, kExtended18{7, 1};
inline constexpr BitField kType{0, 4}, kFill{4, 2}, kShade{6, 2}, kSprite{8, 1}, kExtended26{9, 1}, kPointScale{10, 1},
    kLastPixel{11, 1}, kExt21NonZero{12, 1}, kExtended21{13, 2}, kState214{15, 1};
inline constexpr MUINT32 kDefaultWord = 0x0000E0B0u;
static_assert(kFill.Put(kShade.Put(kExtended21.Put(kState214.Put(0, 1), 3), 2), 3) == kDefaultWord);
}  // namespace RasterBits

// Change flags of RasterGroup, by bit number.
namespace RasterFlags {
enum : MUINT32 {
    kPrimitiveType = 0,
    kFill = 1,
    kCull = 2,
    kShade = 3,
    kDepthEnable = 4,
    kLastPixel = 5,
    kClipping = 6,
    kState214 = 7,
    kPointSize = 8,  // point sizes and scales
    kSprite = 9,
    kExtended26 = 10,
    kPointScale = 11,
    kDepthBias = 12,  // depth bias, state 220, depth scale, extended states 14-18
    kLineWidth = 13,
    kRasterValue = 17,
    kSlot6 = 18,
    kExtended21 = 19,
    kSlot10 = 20,
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
static_assert(Flag(kDepthBias) == 0x1000 && Flag(kRasterValue) == 0x20000 && Flag(kSlot10) == 0x100000);
}  // namespace RasterFlags

// The generator's output-binding group: render-target surfaces and the
// register images of the output stage.
struct OutputBindingGroup {
    static constexpr MUINT32 kTargets = 8;
    MUINT32 uiFlags;
    MUINT8 ucCount;
    MUINT8 ucSecondMask;
    RsDrawResource* apTarget[kTargets];
    RsDrawResource* apSecond[kTargets];
    RsDrawResource* poFurther;
    MUINT32 bFlagged;
    RsDrawResource* poFlagged;
    MUINT8 aucTable[256];
    MUINT32 auiAllOnes[3];
    MUINT8 ucWidth;
    MUINT8 aucModes[4];
    MUINT32 auiTargetReg[6];
    MUINT32 uiRegB9, uiRegBB, uiAuxWord;
    MUINT16 ausLimit[4];
    SurfaceAddress aoTarget[kTargets];
    SurfaceAddress aoSecond[kTargets];
    SurfaceAddress oFurther, oFlagged;

    void SetDefaults(RsContextHolder* poHolder);
};

// The pipeline's auxiliary state record: word 0 the change flags, then the
// option, precision, mode and selector words, and two surfaces each followed
// by a word (the line-pattern set-up copies them into the output part).
struct AuxBindingGroup {
    MUINT32 auiWord[5];
    SurfaceAddress aoSurface[2];
    MUINT32 auiSurfaceWord[2];
    void SetDefaults() {
        for (MUINT32& w : auiWord) w = 0;
        aoSurface[0] = aoSurface[1] = kDefaultSurfaceAddress;
        auiSurfaceWord[0] = auiSurfaceWord[1] = 0;
    }
};

// ---------------------------------------------------------------------------
// Draw-side records of a context

// Change flags of DrawSetupRecord (bits 16-23 of its first word), by bit
// number.
namespace DrawSetupFlags {
enum : MUINT32 {
    kSource = 0,  // index or vertex source
    kPrimitiveType = 1,
    kFill = 2,
    kShade = 3,
    kBounds = 4,  // draw bounds, stream offsets, draw source pair
};
}  // namespace DrawSetupFlags

struct DrawSetupRecord {
    // The first word: stream change mask (bits 0-15) and change flags (16-23):
    // 0 index or vertex source; 1 primitive type; 2 fill mode; 3 shade
    // mode; 4 draw bounds, stream offsets, source pair.
    MUINT32 uiChange;
    MUINT32 uiPrimitiveType;
    MUINT32 uiProgramPrimitiveType;
    MUINT32 uiModeBits;  // fill 2 bits, shade 2 bits, program-primitive flag
    struct Stream {
        MUINT32 uiKind;  // 0 buffer, 1 client data
        RsDrawResource* poBuffer;
        const void* pvClient;
        MUINT32 uiStride;
        MUINT32 uiClientSize;
        MUINT32 uiSecond;
        MUINT32 uiValue;
    };
    Stream aStreams[16];
    struct IndexSource {
        MUINT32 uiKind;  // 0 buffers, 1 client data
        RsDrawResource* poVertexSource;
        RsDrawResource* poIndexBuffer;
        const void* pvClient;
        MUINT32 uiClientSize;
        uintptr_t uCheck;     // complement of the client address
        MUINT32 uiIndexSize;  // bytes per index
    } oSource;
    // Per stream, SetStreamOffset's third argument (the byte offset of the
    // stream's data), then its second (the stream's first element).
    MUINT32 auiStreamBytes[16];
    MUINT32 auiStreamFirst[16];
    // Draw bounds block: SetDrawBounds' fifth, second and first argument,
    // SetDrawSourcePair's second and first, SetDrawBounds' fourth and third.
    MUINT32 auiBounds[7];
    MUINT32 uiElementCount;
    MUINT32 uiExtraCount;
    MUINT32 auiInstance[2];  // instance count, start instance
    const MUINT32* puiHolderWord;
    MUINT32 uiHardwareLevel;
    MUINT32 uiExtendedFlag;

    // Names of the bounds block's words.
    // What a draw without ranges draws: the element count of SetDrawCount
    // or SetPrimitiveCount (the bounds block only places the draw).
    MUINT32 DefaultVertexCount() const { return uiElementCount; }
    MUINT32 IndexByteMinimum() const { return auiBounds[1]; }
    MUINT32 IndexCount() const { return auiBounds[2]; }
    MUINT32 StartOffset() const { return auiBounds[3]; }
    MUINT32 StartWord() const { return auiBounds[4]; }
    MINT32 BaseVertex() const { return static_cast<MINT32>(auiBounds[5]); }
    MUINT32 InstanceCount() const { return auiInstance[0]; }
    MUINT32 StartInstance() const { return auiInstance[1]; }
    // What the input set-up reads of the bounds block: the draw's first
    // vertex (SetDrawBounds' first argument), its byte bias (the fifth) and
    // the index-draw words D1 (the start offset in bytes) and D2 (the start
    // in indices); the record holds no D3 and D4.
    MUINT32 FirstVertex() const { return auiBounds[2]; }
    MINT32 ByteBias() const { return static_cast<MINT32>(auiBounds[0]); }

    void Init(RsContextHolder* poHolder);
    MUINT32 Flag(MUINT32 n) const { return (uiChange >> (16 + n)) & 1; }
    void RaiseFlag(MUINT32 n) { uiChange |= 1u << (16 + n); }
};
namespace DrawSetupBits {
inline constexpr BitField kFill{0, 2}, kShade{2, 2}, kProgramPrimitive{4, 1};
}

// One stream or index binding of the vertex input set-up.
struct StreamBinding {
    MUINT32 m_uiResidency;  // 1 system placement or client data, 2 other placement, 0 none
    MUINT32 m_uiSize;       // bytes that may be read
    MUINT32 m_uiExtent;     // bytes added for client data: stride x vertex count
    MUINT32 m_uiStride;
    MUINT32 m_uiWordB;
    MUINT32 m_uiWordC;
    MUINT32 m_uiFrequency;  // bit 31 per-instance, bits 0-15 the divider
    MUINT32 m_uiType;       // 0 buffer object, 1 client pointer
    RsDrawResource* m_poBuffer;
    const void* m_pClientData;

    // The address of a byte of the binding: the buffer's, or none (all
    // zero) for client data; 0 for a null out or another type.
    MBOOL GetAddress(MUINT32 uiOffset, SurfaceAddress* poOut) const;
    // The buffer's synchronisation for a use mode; 0 without a buffer.
    MUINT32 Sync(MUINT32 uiMode);
};

// One vertex input as the fetch unit reads it.
struct PackedElement {
    StreamBinding* poBinding;
    SurfaceAddress oAddress;
    MINT32 iStart;
    MUINT32 uiStride;
    MUINT32 uiStride2;
    MUINT16 usDivider;
    MUINT8 ucStream;  // bits 0-4 the stream, bit 5 per-instance

    static constexpr MUINT8 kPerInstance = 0x20;
    MUINT32 Stream() const { return ucStream & 31; }
    bool PerInstance() const { return (ucStream & kPerInstance) != 0; }
};

// The hardware vertex-fetch layout of a context: the part whose registers
// 19 and 18 are the active draw range and whose register-22 part holds the
// primitive-assembly control bytes C0 to C2, its use counter, one packed
// element per vertex input the program reads, the index binding, the valid
// vertex-index range, and the pass selector words.
struct VertexFetchRecord {
    static constexpr MUINT32 kStreams = 16;
    static constexpr MUINT32 kNoHighest = 0x7FFFFFFFu;
    HwStateGroup5 oPart;  // dirty bit 0 the active range, bit 1 the control bytes
    MUINT32 uiUseCount;   // the word after the part
    PackedElement aElements[kStreams];
    MUINT8 aucMap[kStreams];  // element number of each stream
    MUINT32 uiElementCount;
    StreamBinding oIndex;
    MUINT32 uiFirstIndexOffset;
    MUINT32 uiLowest, uiHighest;  // the valid vertex indices (the bound words)
    MUINT32 bCpuData;             // the vertices are read by the CPU
    MUINT32 abAssemblyFlag[2];    // the first: fans drawn as lists, fetched by the CPU
    MUINT32 uiFetchMode;          // bit 0 the fetch flag of the draw packets
    MUINT32 uiMainSelector;
    MUINT32 uiOutputSelector;
    MUINT32 uiSelector;
    MUINT8 aucSelectorBytes[9];

    void Init();
    MUINT8 Control(MUINT32 k) const { return static_cast<MUINT8>(oPart.uiReg22Part >> (8 * k)); }
    // The element fed by a stream; null when no input reads the stream.
    const PackedElement* ElementOfStream(MUINT32 uiStream) const {
        if (uiStream >= kStreams) return nullptr;
        const MUINT32 e = aucMap[uiStream];
        return e < uiElementCount && aElements[e].Stream() == uiStream ? &aElements[e] : nullptr;
    }
    // The bytes an element may read: its binding's size, with the extent of
    // client data and the extra size of a system-memory buffer, saturated.
    static MUINT64 ReadableBytes(const PackedElement& e);
};

// The line-pattern state of a context: its change word (bit 0 the pattern,
// bit 1 the enable changed), the enable (extended state 9), extended state
// 22's pattern (its high half) and repeat factor (its low byte, 0 for 256).
// The pattern word sent for a stippled line holds both, laid out as
// extended state 22 gives them: the line's stipple is drawn from the
// pattern and the factor together, so a word without the factor would
// stipple every line as if its factor were 1.
// Change bits of PixelSetupRecord (its version word), by bit number.
namespace PixelSetupFlags {
enum : MUINT32 {
    kPattern = 0,  // extended state 22
    kExtended9 = 1,
};
}  // namespace PixelSetupFlags

struct PixelSetupRecord {
    MUINT32 uiVersion;
    MUINT32 uiExtendedFlag;
    MUINT32 uiBits;   // bit 0 extended state 9
    MUINT16 usField;  // extended state 22's high half
    MUINT16 usFieldHigh;
    MUINT32 uiReserved;
    MUINT32 uiByte;  // extended state 22's low byte

    void Init(RsContextHolder* poHolder);
    MUINT32 PatternWord() const { return MUINT32{usField} << 16 | (uiByte & 0xFFu); }
};
static_assert(sizeof(PixelSetupRecord) == 24);

// Its part's register EE is the line-pattern word and its two sync surfaces
// the auxiliary record's surfaces, which the line-pattern set-up writes.
struct OutputSetupRecord {
    HwStateGroup1 oPart;  // its pending-flush list holds the query locations in flight
    MUINT8 ucCountingMask;
    MUINT8 ucCountingMode;
    MUINT32 uiCountingEnable;
    SurfaceAddress oMarker;
    MUINT32 uiRasterizerWord;
    MUINT32 uiPassFlags;  // bit 2 first output pass, bit 3 last output pass
    MUINT32 uiUseCount;   // the line-pattern set-up's use counter

    // The part's defaults and the counting fields; the pending list is
    // set up once by the record's owner.
    void Init();
};
