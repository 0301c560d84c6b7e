// Derived settings: what consumers read in place of the registry-style
// options. A setting reads its option on request, keeps the raw answer and a
// value derived from it (unchanged, capped, split into fields, or depending
// on another setting), and hands the value out without asking again. A board
// keeps 81 settings in RegSettings, each session three more in
// RegSessionSettings. Each setting has a refresh mask: bit 0 means "read when
// the board's first session opens", bit 1 "read again whenever a further
// session opens".
//
// Built into both deliverables: no libc, no C++ runtime.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"
#include "core/runtime/RegOptionSet.h"

struct CoreSession;

// Refresh-mask bits.
enum : MUINT32 {
    REG_REFRESH_FIRST_SESSION = 1,  // read when the board's first session opens
    REG_REFRESH_EVERY_SESSION = 2,  // read again when a further session opens
    REG_REFRESH_ALL = 0xFFFFFFFF,
};

// The class of a setting, for those that look at a setting from outside.
enum class RegSettingClass : MUINT32 {
    Number,
    Bool,
    Const,
    Capped,
    Dependent,
    BufferSplit,
    ByteFields,
    NibbleFields,
    Location,
    Mirrored,
};

class RegSetting : public MObject {
public:
    virtual ~RegSetting();
    // Reads the option (when there is one) into the raw value, derives the
    // value and marks the setting valid. The base body is the plain read.
    virtual void Read(const CoreSession* poSession) = 0;
    // Marks the setting invalid; its value stays until the next read.
    virtual void Invalidate() = 0;
    // The derived value of the last read; neither tests validity nor reads.
    virtual MUINT32 Get() const = 0;
    virtual RegSettingClass GetClass() const = 0;

    MUINT32 GetMask() const { return m_uiMask; }
    MBOOL IsValid() const { return m_bValid; }
    MUINT32 GetRaw() const { return m_uiRaw; }
    const RegOption* GetOption() const { return m_poOption; }

    RegSetting(const RegSetting&) = delete;
    RegSetting& operator=(const RegSetting&) = delete;

protected:
    // Bound to an option: the raw value starts at the option's default.
    RegSetting(const RegOption* poOption, MUINT32 uiMask);
    // A constant: no option, the raw value is the constant.
    RegSetting(MUINT32 uiConstant, MUINT32 uiMask);

    MUINT32 m_uiMask;
    MBOOL m_bValid = 0;
    MUINT32 m_uiRaw;
    MUINT32 m_uiValue = 0;
    const RegOption* m_poOption;
};

// A numeric option's setting, with the plain behaviour.
class RegNumberSetting : public RegSetting {
public:
    RegNumberSetting(const RegDwordOption* poOption, MUINT32 uiMask) : RegSetting(poOption, uiMask) {}
    void Read(const CoreSession* poSession) override { RegSetting::Read(poSession); }
    void Invalidate() override { RegSetting::Invalidate(); }
    MUINT32 Get() const override { return RegSetting::Get(); }
    RegSettingClass GetClass() const override { return RegSettingClass::Number; }
};

// A boolean option's setting, with the plain behaviour.
class RegBoolSetting : public RegSetting {
public:
    RegBoolSetting(const RegBoolOption* poOption, MUINT32 uiMask) : RegSetting(poOption, uiMask) {}
    void Read(const CoreSession* poSession) override { RegSetting::Read(poSession); }
    void Invalidate() override { RegSetting::Invalidate(); }
    MUINT32 Get() const override { return RegSetting::Get(); }
    RegSettingClass GetClass() const override { return RegSettingClass::Bool; }
};

// A fixed value without an option.
class RegConstSetting final : public RegSetting {
public:
    RegConstSetting(MUINT32 uiConstant, MUINT32 uiMask) : RegSetting(uiConstant, uiMask) {}
    void Read(const CoreSession* poSession) override { RegSetting::Read(poSession); }
    void Invalidate() override { RegSetting::Invalidate(); }
    MUINT32 Get() const override { return RegSetting::Get(); }
    RegSettingClass GetClass() const override { return RegSettingClass::Const; }
};

// Caps the value at 128; all ones passes unchanged.
class RegCappedSetting final : public RegNumberSetting {
public:
    static constexpr MUINT32 kCap = 128;
    using RegNumberSetting::RegNumberSetting;
    void Read(const CoreSession* poSession) override;
    RegSettingClass GetClass() const override { return RegSettingClass::Capped; }
};

// Reads 0 whenever the setting it depends on reads 0.
class RegDependentSetting final : public RegBoolSetting {
public:
    RegDependentSetting(const RegBoolOption* poOption, const RegSetting* poDependsOn, MUINT32 uiMask)
        : RegBoolSetting(poOption, uiMask), m_poDependsOn(poDependsOn) {}
    void Read(const CoreSession* poSession) override;
    RegSettingClass GetClass() const override { return RegSettingClass::Dependent; }
    const RegSetting* GetDependsOn() const { return m_poDependsOn; }

private:
    const RegSetting* m_poDependsOn;
};

// Splits a buffer description: unit = bits 0-11 (8 when 0), total = bits
// 24-31 KiB (1 KiB when 0), count = total / unit. Bits 12-23 are unused.
class RegBufferSplitSetting final : public RegNumberSetting {
public:
    using RegNumberSetting::RegNumberSetting;
    void Read(const CoreSession* poSession) override;
    RegSettingClass GetClass() const override { return RegSettingClass::BufferSplit; }
    MUINT32 GetCount() const { return m_uiCount; }
    MUINT32 GetUnit() const { return m_uiUnit; }

private:
    MUINT32 m_uiCount = 0;
    MUINT32 m_uiUnit = 0;
};

// The value's four bytes, lowest first.
class RegByteFieldsSetting final : public RegNumberSetting {
public:
    using RegNumberSetting::RegNumberSetting;
    void Read(const CoreSession* poSession) override;
    RegSettingClass GetClass() const override { return RegSettingClass::ByteFields; }
    MUINT32 GetByte(MUINT32 uiIndex) const { return uiIndex < 4 ? m_auiBytes[uiIndex] : 0; }

private:
    MUINT32 m_auiBytes[4] = {};
};

// The value's nibbles 0, 1 and 2, lowest first.
class RegNibbleFieldsSetting final : public RegNumberSetting {
public:
    using RegNumberSetting::RegNumberSetting;
    void Read(const CoreSession* poSession) override;
    RegSettingClass GetClass() const override { return RegSettingClass::NibbleFields; }
    MUINT32 GetNibble(MUINT32 uiIndex) const { return uiIndex < 3 ? m_auiNibbles[uiIndex] : 0; }

private:
    MUINT32 m_auiNibbles[3] = {};
};

// A location word: the value with every nibble of bytes 0-2 above 8 replaced
// by 0; byte 3 is kept.
class RegLocationSetting final : public RegNumberSetting {
public:
    using RegNumberSetting::RegNumberSetting;
    void Read(const CoreSession* poSession) override;
    RegSettingClass GetClass() const override { return RegSettingClass::Location; }
    MUINT32 GetLocation() const { return m_uiLocation; }

    // The derivation itself.
    static constexpr MUINT32 LocationOf(MUINT32 uiValue) {
        MUINT32 uiLocation = uiValue & 0xFF000000u;
        for (MUINT32 uiShift = 0; uiShift < 24; uiShift += 4) {
            MUINT32 uiNibble = (uiValue >> uiShift) & 0xFu;
            if (uiNibble <= 8) uiLocation |= uiNibble << uiShift;
        }
        return uiLocation;
    }

private:
    MUINT32 m_uiLocation = 0;
};

// Keeps a second copy of the value.
class RegMirroredSetting final : public RegNumberSetting {
public:
    using RegNumberSetting::RegNumberSetting;
    void Read(const CoreSession* poSession) override;
    RegSettingClass GetClass() const override { return RegSettingClass::Mirrored; }
    MUINT32 GetCopy() const { return m_uiCopy; }

private:
    MUINT32 m_uiCopy = 0;
};

// Up to 128 settings in creation order.
class RegSettingList {
public:
    static constexpr MUINT32 kMaxSettings = 128;

    // Appends; false, and nothing stored, when the list is full.
    MBOOL Append(RegSetting* poSetting);
    // Invalidates every setting whose mask shares a bit with uiMask.
    void InvalidateByMask(MUINT32 uiMask);
    // Invalidates, then reads in list order, every setting whose mask shares a
    // bit with uiMask.
    void RefreshByMask(const CoreSession* poSession, MUINT32 uiMask);
    // Destroys every setting and empties the list.
    void DestroyAll();

    MUINT32 GetCount() const { return m_uiCount; }
    RegSetting* Get(MUINT32 uiIndex) const { return uiIndex < m_uiCount ? m_apoSettings[uiIndex] : nullptr; }

private:
    RegSetting* m_apoSettings[kMaxSettings] = {};
    MUINT32 m_uiCount = 0;
};

// The board's settings in creation order: Member names the pointer
// (m_po<Member>); Position is its place among the named members; Source is
// the option read (OPT), a dependency (DEP: option, setting depended on) or a
// constant (CONST).
#define R7V_REG_SETTINGS(X)                                                            \
    /* Member                    Class                    Mask Position Source */      \
    X(DebugPatches, RegMirroredSetting, 1, 1, OPT(DebugPatches))                       \
    X(BmDebugFlags, RegNumberSetting, 1, 54, OPT(BmDebugFlags))                        \
    X(BmBuffers, RegBufferSplitSetting, 1, 57, OPT(BmBuffers))                         \
    X(BmCacheFifoSize, RegByteFieldsSetting, 3, 58, OPT(BmCacheFifoSize))              \
    X(BmRequestSize, RegNibbleFieldsSetting, 3, 59, OPT(BmRequestSize))                \
    X(MmFlags, RegNumberSetting, 1, 67, OPT(MmFlags))                                  \
    X(DdFlags, RegNumberSetting, 3, 68, OPT(DdFlags))                                  \
    X(MmDebugFlags, RegNumberSetting, 3, 69, OPT(MmDebugFlags))                        \
    X(EAR30PSCTL2, RegBoolSetting, 3, 60, OPT(EAR30PSCTL2))                            \
    X(EAR30PSSYNC, RegBoolSetting, 3, 61, OPT(EAR30PSSYNC))                            \
    X(EAR98, RegBoolSetting, 3, 62, OPT(EAR98))                                        \
    X(PsBmMicrocode, RegBoolSetting, 3, 63, OPT(PsBmMicrocode))                        \
    X(PsBmConstants, RegBoolSetting, 3, 64, OPT(PsBmConstants))                        \
    X(CeBmMicrocode, RegBoolSetting, 3, 65, OPT(CeBmMicrocode))                        \
    X(CeBmConstants, RegBoolSetting, 3, 66, OPT(CeBmConstants))                        \
    X(MmMaxApertureSize, RegNumberSetting, 1, 52, OPT(MmMaxApertureSize))              \
    X(ForceAGPTextures, RegBoolSetting, 3, 3, OPT(ForceAGPTextures))                   \
    X(AGPSize, RegCappedSetting, 1, 4, OPT(AGPSize))                                   \
    X(SwapTexturesVidMemOptions, RegBoolSetting, 3, 5, OPT(SwapTexturesVidMemOptions)) \
    X(PhysicalMemory, RegNumberSetting, 1, 8, OPT(PhysicalMemory))                     \
    X(SurfaceLocation, RegLocationSetting, 3, 11, OPT(SurfaceLocation))                \
    X(AllowMultipass, RegBoolSetting, 3, 28, OPT(AllowMultipass))                      \
    X(CEAvailable, RegBoolSetting, 3, 23, OPT(CEAvailable))                            \
    X(ForceHPVertexCopy, RegBoolSetting, 3, 13, OPT(ForceHPVertexCopy))                \
    X(FragSize, RegNumberSetting, 3, 2, OPT(FragSize))                                 \
    X(VertexCompositing, RegBoolSetting, 3, 14, OPT(VertexCompositing))                \
    X(HqCubemaps, RegBoolSetting, 3, 16, OPT(HqCubemaps))                              \
    X(IndexBufferCacheSize, RegNumberSetting, 3, 12, OPT(IndexBufferCacheSize))        \
    X(MatchRefRastBugs, RegMirroredSetting, 3, 21, OPT(MatchRefRastBugs))              \
    X(Queries, RegMirroredSetting, 3, 22, OPT(Queries))                                \
    X(ShaderOpt, RegMirroredSetting, 3, 15, OPT(ShaderOpt))                            \
    X(TEEnable, RegBoolSetting, 3, 30, OPT(TEEnable))                                  \
    X(TEFilteringOptions, RegNumberSetting, 3, 31, OPT(TEFilteringOptions))            \
    X(TELodBias, RegNumberSetting, 3, 32, OPT(TELodBias))                              \
    X(TempBufferSize, RegNumberSetting, 3, 10, OPT(TempBufferSize))                    \
    X(FeatureControl, RegMirroredSetting, 3, 29, OPT(FeatureControl))                  \
    X(DisableClipTLVerts, RegBoolSetting, 3, 27, OPT(DisableClipTLVerts))              \
    X(GuardBandClipping, RegBoolSetting, 3, 24, OPT(GuardBandClipping))                \
    X(HwTransformLightDx, RegBoolSetting, 3, 6, OPT(HwTransformLightDx))               \
    X(HwPureDevice, RegDependentSetting, 3, 7, DEP(HwPureDevice, HwTransformLightDx))  \
    X(PixelShader, RegNumberSetting, 3, 26, OPT(PixelShader))                          \
    X(VertexBuffers, RegNumberSetting, 3, 9, OPT(VertexBuffers))                       \
    X(VertexShader, RegNumberSetting, 3, 25, OPT(VertexShader))                        \
    X(TripleHead, RegBoolSetting, 3, 33, OPT(TripleHead))                              \
    X(PolygonOffset, RegBoolSetting, 3, 34, OPT(PolygonOffset))                        \
    X(WideLines, RegBoolSetting, 3, 35, OPT(WideLines))                                \
    X(SmoothWideLines, RegBoolSetting, 3, 36, OPT(SmoothWideLines))                    \
    X(LineStipple, RegNumberSetting, 3, 37, OPT(LineStipple))                          \
    X(TextureOptions, RegNumberSetting, 3, 38, OPT(TextureOptions))                    \
    X(DisplayListMode, RegNumberSetting, 3, 48, OPT(DisplayListMode))                  \
    X(Debug, RegNumberSetting, 3, 39, OPT(Debug))                                      \
    X(Overlay, RegBoolSetting, 3, 40, OPT(Overlay))                                    \
    X(Stereo, RegBoolSetting, 3, 41, OPT(Stereo))                                      \
    X(StereoDisplayMode, RegNumberSetting, 3, 42, OPT(StereoDisplayMode))              \
    X(MultiMonDrawPixels, RegBoolSetting, 3, 43, OPT(MultiMonDrawPixels))              \
    X(MultiMonitor, RegBoolSetting, 3, 44, OPT(MultiMonitor))                          \
    X(AlternateVendor, RegBoolSetting, 3, 45, OPT(AlternateVendor))                    \
    X(Version, RegNumberSetting, 3, 46, OPT(Version))                                  \
    X(ForceWindowIntensityInCD, RegBoolSetting, 3, 47, OPT(ForceWindowIntensityInCD))  \
    X(HwTransformLightOgl, RegBoolSetting, 3, 49, OPT(HwTransformLightOgl))            \
    X(L8_3D_L16_3D, RegBoolSetting, 3, 50, OPT(L8_3D_L16_3D))                          \
    X(DisableUCPEdges, RegBoolSetting, 3, 51, OPT(DisableUCPEdges))                    \
    X(EnableVertexCache, RegBoolSetting, 3, 53, OPT(EnableVertexCache))                \
    X(DdBlitSoft, RegNumberSetting, 3, 17, OPT(DdBlitSoft))                            \
    X(DdVPEControl, RegNumberSetting, 3, 18, OPT(DdVPEControl))                        \
    X(DdVPEStripWidth, RegNumberSetting, 3, 19, OPT(DdVPEStripWidth))                  \
    X(DdVPEGaussSigma, RegNumberSetting, 3, 20, OPT(DdVPEGaussSigma))                  \
    X(BmDebugInfo, RegNumberSetting, 1, 55, OPT(BmDebugInfo))                          \
    X(BmDbgOutLvl, RegNumberSetting, 3, 56, OPT(BmDbgOutLvl))                          \
    X(VSyncInt, RegBoolSetting, 3, 70, OPT(VSyncInt))                                  \
    X(ConstZero, RegConstSetting, 1, 71, CONST(0))                                     \
    X(DxVaSupport, RegBoolSetting, 3, 72, OPT(DxVaSupport))                            \
    X(DxVaSupportIndicator, RegBoolSetting, 3, 73, OPT(DxVaSupportIndicator))          \
    X(TextAntiAliasing, RegBoolSetting, 3, 74, OPT(TextAntiAliasing))                  \
    X(OverlayEnable, RegBoolSetting, 3, 75, OPT(OverlayEnable))                        \
    X(WaitOnFieldFlip, RegBoolSetting, 3, 76, OPT(WaitOnFieldFlip))                    \
    X(OverlayAutoFlipEnable, RegBoolSetting, 3, 77, OPT(OverlayAutoFlipEnable))        \
    X(VPEEnable, RegBoolSetting, 1, 78, OPT(VPEEnable))                                \
    X(VideoAnalyst, RegBoolSetting, 1, 79, OPT(VideoAnalyst))                          \
    X(TlbPrefCnt, RegNumberSetting, 1, 80, OPT(TlbPrefCnt))                            \
    X(LockCachedPointerInUserMem, RegBoolSetting, 3, 81, OPT(LockCachedPointerInUserMem))

// The named settings, in member order, with their classes.
#define R7V_REG_SETTING_MEMBERS(X)                \
    X(RegMirroredSetting, DebugPatches)           \
    X(RegNumberSetting, FragSize)                 \
    X(RegBoolSetting, ForceAGPTextures)           \
    X(RegCappedSetting, AGPSize)                  \
    X(RegBoolSetting, SwapTexturesVidMemOptions)  \
    X(RegBoolSetting, HwTransformLightDx)         \
    X(RegDependentSetting, HwPureDevice)          \
    X(RegNumberSetting, PhysicalMemory)           \
    X(RegNumberSetting, VertexBuffers)            \
    X(RegNumberSetting, TempBufferSize)           \
    X(RegLocationSetting, SurfaceLocation)        \
    X(RegNumberSetting, IndexBufferCacheSize)     \
    X(RegBoolSetting, ForceHPVertexCopy)          \
    X(RegBoolSetting, VertexCompositing)          \
    X(RegMirroredSetting, ShaderOpt)              \
    X(RegBoolSetting, HqCubemaps)                 \
    X(RegNumberSetting, DdBlitSoft)               \
    X(RegNumberSetting, DdVPEControl)             \
    X(RegNumberSetting, DdVPEStripWidth)          \
    X(RegNumberSetting, DdVPEGaussSigma)          \
    X(RegMirroredSetting, MatchRefRastBugs)       \
    X(RegMirroredSetting, Queries)                \
    X(RegBoolSetting, CEAvailable)                \
    X(RegBoolSetting, GuardBandClipping)          \
    X(RegNumberSetting, VertexShader)             \
    X(RegNumberSetting, PixelShader)              \
    X(RegBoolSetting, DisableClipTLVerts)         \
    X(RegBoolSetting, AllowMultipass)             \
    X(RegMirroredSetting, FeatureControl)         \
    X(RegBoolSetting, TEEnable)                   \
    X(RegNumberSetting, TEFilteringOptions)       \
    X(RegNumberSetting, TELodBias)                \
    X(RegBoolSetting, TripleHead)                 \
    X(RegBoolSetting, PolygonOffset)              \
    X(RegBoolSetting, WideLines)                  \
    X(RegBoolSetting, SmoothWideLines)            \
    X(RegNumberSetting, LineStipple)              \
    X(RegNumberSetting, TextureOptions)           \
    X(RegNumberSetting, Debug)                    \
    X(RegBoolSetting, Overlay)                    \
    X(RegBoolSetting, Stereo)                     \
    X(RegNumberSetting, StereoDisplayMode)        \
    X(RegBoolSetting, MultiMonDrawPixels)         \
    X(RegBoolSetting, MultiMonitor)               \
    X(RegBoolSetting, AlternateVendor)            \
    X(RegNumberSetting, Version)                  \
    X(RegBoolSetting, ForceWindowIntensityInCD)   \
    X(RegNumberSetting, DisplayListMode)          \
    X(RegBoolSetting, HwTransformLightOgl)        \
    X(RegBoolSetting, L8_3D_L16_3D)               \
    X(RegBoolSetting, DisableUCPEdges)            \
    X(RegNumberSetting, MmMaxApertureSize)        \
    X(RegBoolSetting, EnableVertexCache)          \
    X(RegNumberSetting, BmDebugFlags)             \
    X(RegNumberSetting, BmDebugInfo)              \
    X(RegNumberSetting, BmDbgOutLvl)              \
    X(RegBufferSplitSetting, BmBuffers)           \
    X(RegByteFieldsSetting, BmCacheFifoSize)      \
    X(RegNibbleFieldsSetting, BmRequestSize)      \
    X(RegBoolSetting, EAR30PSCTL2)                \
    X(RegBoolSetting, EAR30PSSYNC)                \
    X(RegBoolSetting, EAR98)                      \
    X(RegBoolSetting, PsBmMicrocode)              \
    X(RegBoolSetting, PsBmConstants)              \
    X(RegBoolSetting, CeBmMicrocode)              \
    X(RegBoolSetting, CeBmConstants)              \
    X(RegNumberSetting, MmFlags)                  \
    X(RegNumberSetting, DdFlags)                  \
    X(RegNumberSetting, MmDebugFlags)             \
    X(RegBoolSetting, VSyncInt)                   \
    X(RegConstSetting, ConstZero)                 \
    X(RegBoolSetting, DxVaSupport)                \
    X(RegBoolSetting, DxVaSupportIndicator)       \
    X(RegBoolSetting, TextAntiAliasing)           \
    X(RegBoolSetting, OverlayEnable)              \
    X(RegBoolSetting, WaitOnFieldFlip)            \
    X(RegBoolSetting, OverlayAutoFlipEnable)      \
    X(RegBoolSetting, VPEEnable)                  \
    X(RegBoolSetting, VideoAnalyst)               \
    X(RegNumberSetting, TlbPrefCnt)               \
    X(RegBoolSetting, LockCachedPointerInUserMem) \
// The settings of one board.
class RegSettings : public MObject {
public:
    static constexpr MUINT32 kSettingCount = 81;

    // Creates the settings over the option set of the session's board, in
    // table order, and leaves them all invalid. On failure every setting made
    // so far is destroyed and *pbOk is 0; the caller destroys the object.
    RegSettings(MBOOL* pbOk, const CoreSession* poSession);
    virtual ~RegSettings();

    // The named member at a position (1-based, member order); null outside.
    RegSetting* GetMember(MUINT32 uiPosition) const;

    RegSettings(const RegSettings&) = delete;
    RegSettings& operator=(const RegSettings&) = delete;

    RegSettingList m_oList;
#define R7V_REG_SETTING_DECLARE(Class, Member) Class* m_po##Member = nullptr;
    R7V_REG_SETTING_MEMBERS(R7V_REG_SETTING_DECLARE)
#undef R7V_REG_SETTING_DECLARE

private:
    void ForgetMembers();
};

// The settings each session keeps for itself.
class RegSessionSettings : public MObject {
public:
    static constexpr MUINT32 kSettingCount = 3;

    RegSessionSettings(MBOOL* pbOk, const CoreSession* poSession);
    virtual ~RegSessionSettings();

    RegSessionSettings(const RegSessionSettings&) = delete;
    RegSessionSettings& operator=(const RegSessionSettings&) = delete;

    RegSettingList m_oList;
    RegBoolSetting* m_poPuntAll2d = nullptr;
    RegBoolSetting* m_poSimulate2d = nullptr;
    RegBoolSetting* m_poStretchBlt = nullptr;
};
