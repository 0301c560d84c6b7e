// The registry-style option set: the driver's 86 named tunables, each in one
// of five groups with a default. An option keeps no value: every read asks
// the board's OS-services object for the key and falls back to the default.
// Consumers do not read options; the derived settings (RegSettings.h) do.
//
// Built into both deliverables: no libc, no C++ runtime.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

// Two macro tables drive everything here: one gives creation order, names and defaults, the other
// gives the class and order of the named pointers. Build runs down the first table, makes each
// option through the class of its named pointer, then appends it to an array that owns it. The
// same object is thus reachable by creation index, by member position and by name. Until Build
// succeeds, and again after Clear, the named pointers are null. A Read goes from the option
// through the session's device to its OS services, so the set itself holds no session and no
// values read.
struct CoreSession;

// The kind of an option, told by its class.
enum class RegOptionKind : MUINT32 {
    // Says nothing about the range: Read hands back the full 32 bits. The kind can't be inferred
    // from the default either, since VertexBuffers and LineStipple default to 1 and are still of
    // this kind.
    Dword = 0,    // RegDwordOption: numeric
    // Constrains only the defaults in the table. Read does not normalise the registry answer, so a
    // stored 5 comes back as 5; test for nonzero rather than comparing with 1.
    Boolean = 1,  // RegBoolOption: 0 or 1 by default
};

// Base of the option classes. Group and key are private copies from the
// global allocator; the flag is kept and interpreted by nothing.
class RegOption : public MObject {
public:
    // Virtual because the set deletes its options through RegOption pointers. It frees both name
    // copies and accepts a half-built option: when only one of the two strings could be copied,
    // the null one is skipped.
    virtual ~RegOption();

    // The registry answer for the key through the session's board, or the
    // default when there is none.
    virtual MUINT32 Read(const CoreSession* poSession) const;
    // Spare operation: yields 0; nothing calls it.
    virtual MUINT32 Reserved() const;
    // Gives the default passed at construction without asking the registry. Equality with Read
    // does not prove that the key is unset, because the registry may hold that same number.
    virtual MUINT32 GetDefault() const;
    // Pure, so only the two concrete classes can be instantiated. Code that walks the set by index
    // holds base pointers and can learn the class from this call without run-time type
    // information.
    virtual RegOptionKind GetKind() const = 0;

    // The group takes no part in Read, which passes the key alone. HwTransformLightDx and
    // HwTransformLightOgl differ in group but share the key HwTransformLight, so one registry
    // value answers both. The returned string belongs to the option and dies with it.
    const char* GetGroup() const { return m_pszGroup; }
    // This is the exact string handed to the OS services by Read. It is borrowed from the option,
    // so a caller that needs it after Clear must copy it.
    const char* GetKey() const { return m_pszKey; }
    // Independent of the kind: FragSize is a numeric option with flag 1, ForceAGPTextures a
    // boolean one with flag 0. Static assertions beside Build hold the table's flags to 0 or 1,
    // but the constructor accepts any value.
    MUINT32 GetFlag() const { return m_uiFlag; }

    // A member-wise copy would share the two string buffers, and the second destructor would free
    // them again.
    RegOption(const RegOption&) = delete;
    // Assignment would also lose the target's own strings without freeing them.
    RegOption& operator=(const RegOption&) = delete;

protected:
    // *pbOk becomes 1 when both names were copied, else 0.
    RegOption(MBOOL* pbOk, const char* pszGroup, const char* pszKey, MUINT32 uiDefault, MUINT32 uiFlag);

private:
    // Owned copy, so the caller's string need not outlive the constructor. It stays null when the
    // source is null, when there is no global allocator or when the allocation fails; each case
    // makes the constructor report 0.
    char* m_pszGroup = nullptr;
    // Owned in the same way as the group. Read checks it for null and then answers with the
    // default, so even an option whose key copy failed can be read without a registry query.
    char* m_pszKey = nullptr;
    // Set once by the constructor and handed out by GetFlag; Read gives the same result whatever
    // it holds.
    MUINT32 m_uiFlag;
    // Read returns this on each path where the registry gives no answer: a null session, device or
    // OS services, a missing key string, or a query that reports failure. A successful query wins
    // even when its value is 0.
    MUINT32 m_uiDefault;
};

// Adds no state and no reading rule to the base. Its purpose is to fix the kind, and the member
// table selects it by naming it as the pointer type, from which MakeOption deduces what to create.
class RegDwordOption final : public RegOption {
public:
    // Public so that MakeOption can construct it, while the base constructor stays protected. pbOk
    // must not be null, as the base writes through it unconditionally; on 0 the creator has to
    // delete the object.
    RegDwordOption(MBOOL* pbOk, const char* pszGroup, const char* pszKey, MUINT32 uiDefault, MUINT32 uiFlag)
        : RegOption(pbOk, pszGroup, pszKey, uiDefault, uiFlag) {}
    // A constant per class, so the kind can't disagree with the pointer type in the member table.
    RegOptionKind GetKind() const override { return RegOptionKind::Dword; }
};

// Differs from the numeric class in the reported kind alone. Changing an option between the two is
// done in the member table; the creation table does not mention the class.
class RegBoolOption final : public RegOption {
public:
    // Takes the default as a full 32-bit number and does not check that it is 0 or 1; that rests
    // on the table entry.
    RegBoolOption(MBOOL* pbOk, const char* pszGroup, const char* pszKey, MUINT32 uiDefault, MUINT32 uiFlag)
        : RegOption(pbOk, pszGroup, pszKey, uiDefault, uiFlag) {}
    // Tells how the value is meant to be used, not what Read may return.
    RegOptionKind GetKind() const override { return RegOptionKind::Boolean; }
};

// The options in creation order. Member names the set's pointer (m_po<Member>);
// Position is that pointer's place among the named members below.
#define R7V_REG_OPTIONS(X)                                                                                  \
    /* Member                    Group            Key                           Default    Flag Position */ \
    X(ForceAGPTextures, "3D", "ForceAGPTextures", 0, 0, 1)                                                  \
    X(AGPSize, "3D", "AGPSize", 0x40, 0, 2)                                                                 \
    X(SwapTexturesVidMemOptions, "DirectX", "SwapTexturesVidMemOptions", 0, 0, 3)                           \
    X(MmMaxApertureSize, "System", "MmMaxApertureSize", 0, 0, 11)                                           \
    X(PhysicalMemory, "System", "PhysicalMemory", 0, 0, 4)                                                  \
    X(SurfaceLocation, "3D", "SurfaceLocation", 0x80, 0, 5)                                                 \
    X(AllowMultipass, "3D", "AllowMultipass", 1, 1, 12)                                                     \
    X(CEAvailable, "3D", "CEAvailable", 1, 1, 13)                                                           \
    X(ForceHPVertexCopy, "3D", "ForceHPVertexCopy", 0, 1, 14)                                               \
    X(FragSize, "3D", "FragSize", 0x40C00000, 1, 15)                                                        \
    X(VertexCompositing, "3D", "VertexCompositing", 0, 1, 16)                                               \
    X(HqCubemaps, "3D", "HqCubemaps", 0, 1, 17)                                                             \
    X(HZFlags, "3D", "HZFlags", 7, 1, 18)                                                                   \
    X(IndexBufferCacheSize, "3D", "IndexBufferCacheSize", 0x10000, 1, 19)                                   \
    X(MatchRefRastBugs, "3D", "MatchRefRastBugs", 3, 0, 20)                                                 \
    X(Queries, "3D", "Queries", 3, 1, 21)                                                                   \
    X(ShaderOpt, "3D", "ShaderOpt", 0x23, 1, 22)                                                            \
    X(TEEnable, "3D", "TEEnable", 1, 1, 23)                                                                 \
    X(TEFilteringOptions, "3D", "TEFilteringOptions", 0x4FFFFFF, 1, 24)                                     \
    X(TELodBias, "3D", "TELodBias", 0, 1, 25)                                                               \
    X(TempBufferSize, "3D", "TempBufferSize", 0x400, 1, 26)                                                 \
    X(FeatureControl, "DirectX", "FeatureControl", 2, 0, 27)                                                \
    X(DisableClipTLVerts, "DirectX", "DisableClipTLVerts", 0, 1, 28)                                        \
    X(GuardBandClipping, "DirectX", "GuardBandClipping", 1, 1, 29)                                          \
    X(HwPureDevice, "DirectX", "HwPureDevice", 1, 1, 30)                                                    \
    X(HwTransformLightDx, "DirectX", "HwTransformLight", 1, 1, 31)                                          \
    X(PixelShader, "DirectX", "PixelShader", 0x300, 0, 32)                                                  \
    X(VertexBuffers, "DirectX", "VertexBuffers", 1, 1, 33)                                                  \
    X(VertexShader, "DirectX", "VertexShader", 0x300, 0, 34)                                                \
    X(TripleHead, "OGL", "TripleHead", 0, 0, 35)                                                            \
    X(PolygonOffset, "OGL", "PolygonOffset", 1, 0, 36)                                                      \
    X(WideLines, "OGL", "WideLines", 1, 0, 37)                                                              \
    X(SmoothWideLines, "OGL", "SmoothWideLines", 1, 0, 38)                                                  \
    X(LineStipple, "OGL", "LineStipple", 1, 0, 39)                                                          \
    X(TextureOptions, "OGL", "TextureOptions", 0, 0, 40)                                                    \
    X(DisplayListMode, "OGL", "DisplayListMode", 1, 0, 50)                                                  \
    X(Debug, "OGL", "Debug", 0, 0, 41)                                                                      \
    X(Overlay, "OGL", "Overlay", 0, 0, 42)                                                                  \
    X(Stereo, "OGL", "Stereo", 0, 0, 43)                                                                    \
    X(StereoDisplayMode, "OGL", "StereoDisplayMode", 0, 0, 44)                                              \
    X(MultiMonDrawPixels, "OGL", "MultiMonDrawPixels", 0, 0, 45)                                            \
    X(MultiMonitor, "OGL", "MultiMonitor", 1, 0, 46)                                                        \
    X(AlternateVendor, "OGL", "AlternateVendor", 0, 0, 47)                                                  \
    X(Version, "OGL", "Version", 0x200, 0, 48)                                                              \
    X(ForceWindowIntensityInCD, "OGL", "ForceWindowIntensityInCD", 0, 0, 49)                                \
    X(HwTransformLightOgl, "OGL", "HwTransformLight", 1, 0, 51)                                             \
    X(L8_3D_L16_3D, "OGL", "L8_3D_L16_3D", 0, 0, 52)                                                        \
    X(DisableUCPEdges, "OGL", "DisableUCPEdges", 0, 0, 53)                                                  \
    X(EnableVertexCache, "OGL", "EnableVertexCache", 1, 0, 54)                                              \
    X(PuntAll2d, "DisplayDriver", "PuntAll2d", 0, 0, 55)                                                    \
    X(Simulate2d, "DisplayDriver", "Simulate2d", 0, 0, 56)                                                  \
    X(StretchBlt, "DisplayDriver", "StretchBlt", 0, 0, 57)                                                  \
    X(MmFlags, "System", "MmFlags", 0x100E8, 0, 64)                                                         \
    X(DdFlags, "DirectX", "DdFlags", 0x8007, 0, 66)                                                         \
    X(MmDebugFlags, "System", "MmDebugFlags", 0, 0, 65)                                                     \
    X(BmDebugFlags, "System", "BmDebugFlags", 0xA0, 0, 58)                                                  \
    X(BmDebugInfo, "System", "BmDebugInfo", 0, 0, 59)                                                       \
    X(BmDbgOutLvl, "System", "BmDbgOutLvl", 0, 0, 60)                                                       \
    X(BmBuffers, "System", "BmBuffers", 0x8080100, 0, 61)                                                   \
    X(BmCacheFifoSize, "System", "BmCacheFifoSize", 0x20182008, 0, 62)                                      \
    X(BmRequestSize, "System", "BmRequestSize", 0x884, 0, 63)                                               \
    X(EAR30PSCTL2, "System", "EAR30PSCTL2", 0, 1, 67)                                                       \
    X(EAR30PSSYNC, "System", "EAR30PSSYNC", 0, 1, 68)                                                       \
    X(EAR98, "System", "EAR98", 0, 1, 69)                                                                   \
    X(PsBmMicrocode, "System", "PsBmMicrocode", 1, 1, 70)                                                   \
    X(PsBmConstants, "System", "PsBmConstants", 1, 1, 71)                                                   \
    X(CeBmMicrocode, "System", "CeBmMicrocode", 1, 1, 72)                                                   \
    X(CeBmConstants, "System", "CeBmConstants", 1, 1, 73)                                                   \
    X(DdBlitSoft, "3D", "DdBlitSoft", 0, 0, 6)                                                              \
    X(DdVPEControl, "3D", "DdVPEControl", 0x20, 0, 7)                                                       \
    X(DdVPEStripWidth, "3D", "DdVPEStripWidth", 0, 0, 8)                                                    \
    X(DdVPEGaussSigma, "3D", "DdVPEGaussSigma", 0, 0, 9)                                                    \
    X(DebugPatches, "System", "DebugPatches", 0, 0, 10)                                                     \
    X(VSyncInt, "System", "VSyncInt", 0, 0, 74)                                                             \
    X(VivchromeFullScreen, "3D", "VivchromeFullScreen", 0, 0, 75)                                           \
    X(VivchromeRender, "3D", "VivchromeRender", 0, 0, 76)                                                   \
    X(DxVaSupport, "DirectX", "DxVaSupport", 1, 0, 77)                                                      \
    X(DxVaSupportIndicator, "DirectX", "DxVaSupportIndicator", 0, 0, 78)                                    \
    X(TextAntiAliasing, "DisplayDriver", "TextAntiAliasing", 1, 0, 79)                                      \
    X(OverlayEnable, "DirectX", "OverlayEnable", 1, 0, 80)                                                  \
    X(WaitOnFieldFlip, "DirectX", "WaitOnFieldFlip", 1, 0, 81)                                              \
    X(OverlayAutoFlipEnable, "DirectX", "OverlayAutoFlipEnable", 0, 0, 82)                                  \
    X(VPEEnable, "DirectX", "VPEEnable", 0, 0, 83)                                                          \
    X(VideoAnalyst, "DirectX", "VideoAnalyst", 0, 0, 84)                                                    \
    X(TlbPrefCnt, "System", "TlbPrefCnt", 1, 0, 85)                                                         \
    X(LockCachedPointerInUserMem, "DirectX", "LockCachedPointerInUserMem", 1, 0, 86)

// The set's named pointers, in member order, with each option's class.
#define R7V_REG_OPTION_MEMBERS(X)               \
    X(RegBoolOption, ForceAGPTextures)          \
    X(RegDwordOption, AGPSize)                  \
    X(RegBoolOption, SwapTexturesVidMemOptions) \
    X(RegDwordOption, PhysicalMemory)           \
    X(RegDwordOption, SurfaceLocation)          \
    X(RegDwordOption, DdBlitSoft)               \
    X(RegDwordOption, DdVPEControl)             \
    X(RegDwordOption, DdVPEStripWidth)          \
    X(RegDwordOption, DdVPEGaussSigma)          \
    X(RegDwordOption, DebugPatches)             \
    X(RegDwordOption, MmMaxApertureSize)        \
    X(RegBoolOption, AllowMultipass)            \
    X(RegBoolOption, CEAvailable)               \
    X(RegBoolOption, ForceHPVertexCopy)         \
    X(RegDwordOption, FragSize)                 \
    X(RegBoolOption, VertexCompositing)         \
    X(RegBoolOption, HqCubemaps)                \
    X(RegDwordOption, HZFlags)                  \
    X(RegDwordOption, IndexBufferCacheSize)     \
    X(RegDwordOption, MatchRefRastBugs)         \
    X(RegDwordOption, Queries)                  \
    X(RegDwordOption, ShaderOpt)                \
    X(RegBoolOption, TEEnable)                  \
    X(RegDwordOption, TEFilteringOptions)       \
    X(RegDwordOption, TELodBias)                \
    X(RegDwordOption, TempBufferSize)           \
    X(RegDwordOption, FeatureControl)           \
    X(RegBoolOption, DisableClipTLVerts)        \
    X(RegBoolOption, GuardBandClipping)         \
    X(RegBoolOption, HwPureDevice)              \
    X(RegBoolOption, HwTransformLightDx)        \
    X(RegDwordOption, PixelShader)              \
    X(RegDwordOption, VertexBuffers)            \
    X(RegDwordOption, VertexShader)             \
    X(RegBoolOption, TripleHead)                \
    X(RegBoolOption, PolygonOffset)             \
    X(RegBoolOption, WideLines)                 \
    X(RegBoolOption, SmoothWideLines)           \
    X(RegDwordOption, LineStipple)              \
    X(RegDwordOption, TextureOptions)           \
    X(RegDwordOption, Debug)                    \
    X(RegBoolOption, Overlay)                   \
    X(RegBoolOption, Stereo)                    \
    X(RegDwordOption, StereoDisplayMode)        \
    X(RegBoolOption, MultiMonDrawPixels)        \
    X(RegBoolOption, MultiMonitor)              \
    X(RegBoolOption, AlternateVendor)           \
    X(RegDwordOption, Version)                  \
    X(RegBoolOption, ForceWindowIntensityInCD)  \
    X(RegDwordOption, DisplayListMode)          \
    X(RegBoolOption, HwTransformLightOgl)       \
    X(RegBoolOption, L8_3D_L16_3D)              \
    X(RegBoolOption, DisableUCPEdges)           \
    X(RegBoolOption, EnableVertexCache)         \
    X(RegBoolOption, PuntAll2d)                 \
    X(RegBoolOption, Simulate2d)                \
    X(RegBoolOption, StretchBlt)                \
    X(RegDwordOption, BmDebugFlags)             \
    X(RegDwordOption, BmDebugInfo)              \
    X(RegDwordOption, BmDbgOutLvl)              \
    X(RegDwordOption, BmBuffers)                \
    X(RegDwordOption, BmCacheFifoSize)          \
    X(RegDwordOption, BmRequestSize)            \
    X(RegDwordOption, MmFlags)                  \
    X(RegDwordOption, MmDebugFlags)             \
    X(RegDwordOption, DdFlags)                  \
    X(RegBoolOption, EAR30PSCTL2)               \
    X(RegBoolOption, EAR30PSSYNC)               \
    X(RegBoolOption, EAR98)                     \
    X(RegBoolOption, PsBmMicrocode)             \
    X(RegBoolOption, PsBmConstants)             \
    X(RegBoolOption, CeBmMicrocode)             \
    X(RegBoolOption, CeBmConstants)             \
    X(RegBoolOption, VSyncInt)                  \
    X(RegBoolOption, VivchromeFullScreen)       \
    X(RegBoolOption, VivchromeRender)           \
    X(RegBoolOption, DxVaSupport)               \
    X(RegBoolOption, DxVaSupportIndicator)      \
    X(RegBoolOption, TextAntiAliasing)          \
    X(RegBoolOption, OverlayEnable)             \
    X(RegBoolOption, WaitOnFieldFlip)           \
    X(RegBoolOption, OverlayAutoFlipEnable)     \
    X(RegBoolOption, VPEEnable)                 \
    X(RegBoolOption, VideoAnalyst)              \
    X(RegDwordOption, TlbPrefCnt)               \
    X(RegBoolOption, LockCachedPointerInUserMem)

// The options of one board. Not polymorphic: the owner allocates it, calls
// Build, and at the end destroys it (the destructor is Clear) and frees it.
class RegOptionSet : public MObject {
public:
    // Capacity of the owning array. With 86 options built, 42 slots remain for further Append
    // calls, after which Append refuses and the caller keeps ownership of the refused option.
    static constexpr MUINT32 kMaxOptions = 128;
    // Must match the length of both tables, which static assertions beside Build check. A new
    // option therefore needs a line in each table, its position number and this count raised
    // together, or compilation stops.
    static constexpr MUINT32 kOptionCount = 86;

    // Yields an empty set and allocates nothing. Creation is left to Build because it can fail and
    // reports that through its flag; calling Build again first destroys the options already held.
    RegOptionSet() = default;
    // Works on a set that was never built or whose Build failed, since the count is then 0. The
    // global allocator must still be present, because the options return their name strings to it
    // only when it is not null.
    ~RegOptionSet() { Clear(); }

    // Creates the options in table order. On failure every option made so far
    // is destroyed, the set is left empty and *pbOk is 0.
    void Build(MBOOL* pbOk);
    // Appends an option; false, and nothing stored, when the array is full.
    MBOOL Append(RegOption* poOption);
    // Destroys every held option and empties the set.
    void Clear();

    // 0 before Build and after a failed one, 86 after a successful one, plus whatever was appended
    // later. It is also the exclusive upper bound for GetOption.
    MUINT32 GetCount() const { return m_uiCount; }
    // The index-th option in creation order; null past the count.
    RegOption* GetOption(MUINT32 uiIndex) const { return uiIndex < m_uiCount ? m_apoOptions[uiIndex] : nullptr; }
    // The named member at a position (1-based, member order); null outside.
    RegOption* GetMember(MUINT32 uiPosition) const;

    // Two sets holding the same pointers would each delete the options.
    RegOptionSet(const RegOptionSet&) = delete;
    // Assignment is barred for the same reason, and would also leak the options held by the
    // target.
    RegOptionSet& operator=(const RegOptionSet&) = delete;

// Expands to one typed pointer per line of the member table, for example RegDwordOption*
// m_poAGPSize = nullptr. These are aliases of entries in the owning array: never delete through
// them from outside, or Clear would delete the option a second time.
#define R7V_REG_OPTION_DECLARE(Class, Member) Class* m_po##Member = nullptr;
    // The order of this table defines the positions used by GetMember, and it differs from
    // creation order. MmMaxApertureSize is created fourth, so GetOption(3) yields it, yet it is
    // the eleventh member, so GetMember(11) yields it too, while GetMember(4) is PhysicalMemory.
    // Moving a line here shifts positions and trips the assertions until the creation table
    // agrees.
    R7V_REG_OPTION_MEMBERS(R7V_REG_OPTION_DECLARE)
#undef R7V_REG_OPTION_DECLARE

private:
    // Owns the options. Entries below m_uiCount are the held ones in creation order, the rest are
    // null; Clear restores that by nulling each slot after deleting it. An option added by a
    // separate Append is owned as well, but has no named pointer and is out of GetMember's reach.
    RegOption* m_apoOptions[kMaxOptions] = {};
    // Both the number of held options and the next free slot. Append raises it only after the
    // capacity check, and Build appends each option right after making it, so a failure midway
    // lets Clear destroy exactly those already stored.
    MUINT32 m_uiCount = 0;
};
