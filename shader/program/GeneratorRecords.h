// What the program generator reads and writes besides its templates: the
// surfaces it binds (render targets, depth surface, their companions), the
// object that owns its pipeline, the fixed-function state record it turns
// into programs, and the output record of hardware state it fills for the
// state emitter.
#pragma once

#include "WDDM/Interface/RsSurfaceAddress.h"
#include "core/runtime/GlobalAllocator.h"
#include "shader/program/BlendFragment.h"
#include "shader/program/FixedFragments.h"

class RsObjectLinkList;
class RsLinkSource;
class RsLinkTarget;
class DepthSurface;

// A companion surface: describes itself with a descriptor kind (12 or 5).
class CompanionSurface : public MObject {
public:
    virtual ~CompanionSurface() = default;
    virtual MBOOL Describe(MUINT32 uiKind, SurfaceAddress* poAddress, MUINT32* puiWord) = 0;
    // A second object with the same describe operation (render-target companions).
    virtual CompanionSurface* GetSecond() { return nullptr; }
};

// A bound render-target surface.
class RenderTargetSurface : public MObject {
public:
    virtual ~RenderTargetSurface() = default;
    virtual MUINT32 GetFormatCode() = 0;
    virtual MUINT32 GetWidth() = 0;
    virtual MUINT32 GetHeight() = 0;
    virtual MUINT32 GetLayout() { return 0; }
    virtual MUINT32 NeedsProxy() { return 0; }
    virtual MBOOL DescribeTarget(MUINT32 uiKind, SurfaceAddress* poAddress, MUINT32* puiWord) = 0;
    // Non-zero when the surface has a depth companion: its extent in bytes.
    virtual MUINT32 GetCompanionValue() { return 0; }
    virtual DepthSurface* GetCompanionDepth() { return nullptr; }
    virtual void AttachCompanion(CompanionSurface*) {}
    virtual MBOOL DescribeCompanion(SurfaceAddress*, SurfaceAddress*) { return MFALSE; }
    virtual MBOOL DescribeCompanionExtent(SurfaceAddress*, MUINT32*) { return MFALSE; }
    virtual MUINT32 CompanionMatches(MUINT32) { return 0; }
    virtual MUINT32 CompanionKey() { return 0; }
    virtual MBOOL DescribeCompanionExtentOnly(SurfaceAddress*) { return MFALSE; }
    virtual void FinishCompanion() {}
    virtual MUINT32 HasSeparateOutputs() { return 0; }
    // Selector 0 or 1: 1, 2 or 3 for the three output conversions, else none.
    virtual MUINT32 GetConversionKind(MUINT32) { return 0; }
    virtual MUINT32 GetChannelMask() { return 15; }
    // The target's format class (3 bits) and format flag, as a pixel
    // program's compile description records them.
    virtual MUINT32 GetFormatClass() { return 0; }
    virtual MUINT32 GetFormatFlag() { return 0; }
    // The surface as the source of a companion link, or null.
    virtual RsLinkSource* AsLinkSource() { return nullptr; }
};

// A bound depth surface.
class DepthSurface : public MObject {
public:
    virtual ~DepthSurface() = default;
    virtual MUINT32 GetFormatCode() = 0;
    virtual MUINT32 GetWidth() = 0;
    virtual MUINT32 GetHeight() = 0;
    virtual MUINT32 GetLayout() { return 0; }
    virtual MUINT32 NeedsProxy() { return 0; }
    // Kind 11 for the surface itself, 6 for a proxy.
    virtual MBOOL DescribeDepth(MUINT32 uiKind, SurfaceAddress* poAddress, MUINT32* puiWord) = 0;
    virtual MBOOL DescribeExtra(SurfaceAddress*, MUINT32*) { return MFALSE; }
    virtual MUINT32 GetStencilMask() { return 0xFF; }
    virtual DepthSurface* GetAlternate() { return nullptr; }
    virtual MUINT32 CompanionReady(MUINT32) { return 0; }
    virtual MUINT32 CompanionKey() { return 0; }
    virtual RsLinkTarget* AsLinkTarget() { return nullptr; }
};

// The object that owns the generator's pipeline, and the context state it
// shares: proxy creation (8 x 8, mode 3), the companion link list, the
// constant version counter and the device's values.
class ProgramGeneratorOwner {
public:
    virtual ~ProgramGeneratorOwner() = default;
    virtual RenderTargetSurface* CreateTargetProxy(MUINT32 uiLayout, MUINT32 uiFormat) = 0;
    virtual DepthSurface* CreateDepthProxy(MUINT32 uiLayout, MUINT32 uiFormat) = 0;
    virtual RsObjectLinkList* LinkList() = 0;
    virtual MUINT32* ConstantVersionCounter() = 0;
    // Bit 0: the companion check is forced.
    virtual MUINT32 DeviceFlags() { return 0; }
    // The pipeline's device record: kind code in bits 0-3, class in bits 4-5.
    virtual MUINT8 DeviceKind() { return 0; }
    // The second device-state object's flag byte (bit 5 read by the companion check).
    virtual MUINT32 DeviceStateFlags() { return 0; }
    virtual MINT32 WindowKind() { return 0; }
    virtual MUINT32 Windowed() { return 0; }
};

// The fixed-function state record of a pipeline.
struct ProgramGenState {
    static constexpr MUINT32 kTargets = 8;
    MUINT32 uiChangeMask;     // state groups changed since the last validation
    MUINT8 ucChangeFlagsLow;  // bits 1 and 3: the sample bits
    MUINT8 ucChangeFlags;     // bit 0 rectangles, 1 depth companion, 4 render targets
    MUINT32 uiDepthFunction;  // 1-8
    MUINT8 ucDepthControl;    // bit 0 raster mode; 1, 3, 4 to the depth-stencil control; 2 scissor; 5-6 depth mode
    MUINT8 ucFormatClass;     // 4 bits
    MUINT8 ucSampleMode;      // 2 bits
    MUINT8 ucStencilControl;  // bits 1-4 (bit 1 split scissor, 2-3 scalar flags, 4 face order)
    MUINT8 aucStencilFuncOps[4];
    MUINT32 uiTargetDepthKey;
    RenderTargetSurface* apRenderTargets[kTargets];
    MUINT32 uiDepthKey;
    DepthSurface* poDepthSurface;
    CompanionSurface* poCompanionTarget;
    CompanionSurface* poDepthCompanion;
    MUINT32 auiStencilMasks[6];
    MINT32 aiViewRect[4];  // x, y, width, height
    MINT32 aiWindowOrigin[2];
    MINT32 aiClipRect[4];
    MINT32 aiWindowRect[4];
    MUINT32 uiOutputLock;
    MINT32 iAlphaReference;
    float fOutputScalar;
    MUINT32 uiAlphaFunction;  // 1-8
    MUINT8 ucOutputControl;   // 0 companion check, 2-3 raw colour output, 4 alpha test, 5 discard, 6 variant
    MUINT16 usProgramControl;
    MUINT8 ucSampleControl;
    MUINT32 auiColourWriteMask[kTargets];
    MINT32 iWindowKind;
    MUINT32 uiWindowed;
    MUINT8 ucStageControl;  // 0 fog, 1-3 output adjust, factor stage, final stage, 4-7 empty programs
    MUINT8 ucFogPathSelect;
    MUINT32 uiPlaneMask;
    MUINT32 uiRasterOp;
    MUINT32 auiFactorStageWords[2];
    MUINT32 uiBlendEnableMask;
    MUINT32 uiBlendBits;
    MUINT32 uiBlendColourPacked;
    float afBlendColour[4];
    // Facts about the pipeline's pixel shader the shader preparation
    // publishes: bit 0 no shader or a version up to 2.x, bit 1 version 2.0,
    // bit 2 and bit 3 its register flags (bit 3 also the option bits that
    // ask for the same), bits 4-7 its declared inputs.
    MUINT8 ucShaderFacts;
    MUINT8 ucStageFlags;   // bit 0 the vertex stage runs
    MUINT8 ucOutputFlags;  // bits 5-6 the sprite outputs of the pixel mode

    // The defaults, with the window values from the owner.
    void Init(ProgramGeneratorOwner* poOwner);
    bool AlphaTestEnable() const { return (ucOutputControl >> 4) & 1; }
    bool DiscardFlag() const { return (ucOutputControl >> 5) & 1; }
    MUINT32 DepthMode() const { return (ucDepthControl >> 5) & 3; }
    FragmentState Fragments() const;
    BlendState Blend() const;
};

// The pipeline's hardware output state.
struct PipelineOutputRecord {
    static constexpr MUINT32 kTargets = 8;
    static constexpr MUINT32 kNoTargetFormat = 0xCC010001u, kInitialTargetFormat = 0xCC010100u;
    static constexpr MUINT32 kNoDepthFormat = 0xB8010001u, kNoDepthExtra = 4026597632u;
    static constexpr MUINT32 kCompanionControl = 0x68000000u;

    MUINT8 aucDirty[8];  // byte 6 the sample byte; byte 7 the top of the raster word
    MUINT8 ucTargetProxyBits;
    MUINT32 uiBoundTargetCount;
    RenderTargetSurface* apBoundTargets[kTargets];
    RenderTargetSurface* apTargetProxies[kTargets];  // owned
    DepthSurface* poBoundDepth;
    MUINT32 bDepthProxyUsed;
    DepthSurface* poDepthProxy;  // owned
    MUINT8 aucTargetChannelBits[kTargets];
    MUINT8 aucDepthStencilControl[4];
    MUINT8 aucStencilMaskBytes[7];
    MUINT16 ausTargetLaneMask[kTargets];
    MUINT32 uiCompanionExtent;  // 21 bits (units of 32 bytes) and the bits above them
    MUINT16 usScalarControl;
    SurfaceAddress aoTargetDescriptor[kTargets];
    MUINT32 auiTargetFormatWord[kTargets];
    SurfaceAddress oDepthAddress;
    MUINT32 uiDepthFormatWord;
    SurfaceAddress oDepthExtraAddress;
    MUINT32 uiDepthExtraWord;
    SurfaceAddress aoCompanion[4];
    MUINT32 uiCompanionControl;
    MUINT16 ausScissorRect[4];  // x0, y0, x1, y1
    MUINT16 ausDrawRect[4];
    MUINT32 uiWindowPhase;
    MUINT8 ucModeByte;    // bit 1 the description's raw-output bit
    MUINT8 ucOptionByte;  // bit 4 the sprite outputs join the pixel mode

    void Init();
    void SetDirty(MUINT32 uiByte, MUINT32 uiBit) { aucDirty[uiByte] |= static_cast<MUINT8>(1u << uiBit); }
    void ClearDirty(MUINT32 uiByte, MUINT32 uiBit) { aucDirty[uiByte] &= static_cast<MUINT8>(~(1u << uiBit)); }
    bool Dirty(MUINT32 uiByte, MUINT32 uiBit) const { return (aucDirty[uiByte] >> uiBit) & 1; }
    // The 32-bit word of dirty bytes 3 to 6.
    MUINT32 RasterWord() const;
    void SetRasterWord(MUINT32 w);
};
