// Shared by the option and setting tests: a counting allocator that can be
// told to fail, an OS-services double that answers registry keys as a given
// function says, a board with one session, and the option table as the
// driver's documentation gives it.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "Linux/lib/libqarn/PBoardRegistry.h"
#include "core/mm/CoreSession.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/IOsServices.h"
#include "core/runtime/RegOptionSet.h"
#include "testbed/board/InertOsServices.h"

namespace regtest {

// Installs itself as g_poAllocator for its lifetime; counts blocks and can
// make the n-th allocation from now fail.
class CountingAllocator : public IAllocator {
public:
    // Blocks taken before this point belong to the saved allocator, and freeing them here would
    // upset live. Nested instances have to end in reverse order, or the wrong allocator is put
    // back.
    CountingAllocator() : m_poSaved(g_poAllocator) { g_poAllocator = this; }
    ~CountingAllocator() override { g_poAllocator = m_poSaved; }

    void* Alloc(MUINT32 uiSize) override {
        // Failed attempts count too, so this can exceed live plus frees.
        ++allocations;
        // Counts down and fires once: with failAt at 3 the next two calls pass and the third
        // returns null, leaving failAt at 0 so that later calls succeed again. The test for 0
        // comes first because decrementing an unsigned 0 would wrap.
        if (failAt != 0 && --failAt == 0) return nullptr;
        void* pv = std::malloc(uiSize);
        if (pv != nullptr) ++live;
        return pv;
    }
    void Free(void* pv) override {
        // Freeing null is allowed and not counted, so frees matches the blocks really returned.
        if (pv == nullptr) return;
        ++frees;
        --live;
        std::free(pv);
    }

    unsigned allocations = 0;
    unsigned frees = 0;
    // Blocks handed out and not yet freed. It is signed, so a surplus of frees shows as a negative
    // number.
    long live = 0;
    unsigned failAt = 0;  // 1: the next allocation fails; 0: none

private:
    IAllocator* m_poSaved;
};

using RegistryFn = std::function<MBOOL(const char* key, MUINT32* value)>;

// The kernel build's answers: keys compared by prefix and with regard to case.
inline RegistryFn KernelBuildRegistry(bool bVirtualMachine) {
    // The flag is captured by value, so the function stays usable after KernelBuildRegistry has
    // returned.
    return [bVirtualMachine](const char* pszKey, MUINT32* puiValue) -> MBOOL {
        // The name is 12 characters long, so BmDebugFlagsX is answered too, while bmdebugflags is
        // not. A shorter key such as BmDebug differs at its terminator and does not match.
        if (std::strncmp(pszKey, "BmDebugFlags", 12) == 0) {
            *puiValue = 0;
            return 1;
        }
        // The same prefix rule over 7 characters; MmDebugFlags already differs at the third. The
        // two answers are one bit apart: 0x100E8 is 0x100A8 with 0x40 added.
        if (std::strncmp(pszKey, "MmFlags", 7) == 0) {
            *puiValue = bVirtualMachine ? 0x100E8 : 0x100A8;
            return 1;
        }
        // The value stays as the caller left it, and the option then reads its default.
        return 0;
    };
}

// The X build's answers, through the board's registry function.
inline RegistryFn XBuildRegistry() {
    return [](const char* pszKey, MUINT32* puiValue) -> MBOOL {
        // A marker: a different value after the call means that the board function wrote the size.
        MUINT32 uiSize = 0xA5A5A5A5;
        MBOOL bAnswered = PBoardQueryRegistryValue(pszKey, puiValue, &uiSize);
        // Ends the whole test program at once rather than failing a single test.
        if (uiSize != 0xA5A5A5A5) std::abort();  // the size word is never written
        return bAnswered;
    };
}

// Answers exactly the keys of a map (a registry a test can change).
inline RegistryFn MapRegistry(const std::map<std::string, MUINT32>* poMap) {
    // Keeps the map's address, not a copy. The map has to outlive the Board that uses this
    // function, and edits to it take effect at the next query.
    return [poMap](const char* pszKey, MUINT32* puiValue) -> MBOOL {
        // The key becomes a std::string, so it must not be null, and the match is exact, case
        // included.
        auto it = poMap->find(pszKey);
        if (it == poMap->end()) return 0;
        *puiValue = it->second;
        return 1;
    };
}

// OS services whose only live operation is the registry query.
class RegistryOs : public tb::InertOsServices {
public:
    explicit RegistryOs(RegistryFn fnRegistry) : m_fnRegistry(std::move(fnRegistry)) {}
    MBOOL QueryRegistryValue(const char* pszKey, MUINT32* puiValue, MUINT32*) override {
        // Counted before the lookup, so unanswered keys count as well. Tests take the difference
        // around a group of reads to see that each one really asked.
        ++queries;
        return m_fnRegistry(pszKey, puiValue);
    }
    unsigned queries = 0;

private:
    RegistryFn m_fnRegistry;
};

// One board and one session on it, over the given registry.
struct Board {
    // Links the session to the device and the device to the services by the addresses of this
    // object's own members. A copied Board would still point into the one it was copied from, so
    // build a new one instead.
    explicit Board(RegistryFn fnRegistry) : os(std::move(fnRegistry)) {
        device.m_poOs = &os;
        session.m_poDevice = &device;
    }
    // Declared first and so destroyed last, after the device that points to it.
    RegistryOs os;
    CoreDevice device;
    CoreSession session;
};

// RegSettingsTest.cpp declares its own kBool for a setting class, which hides this one there.
enum OptionKind { kDword, kBool };

// One expected option. The row's index is its creation position, counted from 0, while member is
// the number for GetMember, counted from 1. The two orders differ, so the rows must not be sorted.
struct OptionRow {
    const char* group;
    const char* key;
    OptionKind kind;
    MUINT32 defaultValue;
    MUINT32 flag;
    MUINT32 member;
};

// The 86 options in creation order.
inline constexpr OptionRow kOptionTable[] = {
    {"3D", "ForceAGPTextures", kBool, 0, 0, 1},
    {"3D", "AGPSize", kDword, 0x40, 0, 2},
    {"DirectX", "SwapTexturesVidMemOptions", kBool, 0, 0, 3},
    {"System", "MmMaxApertureSize", kDword, 0, 0, 11},
    {"System", "PhysicalMemory", kDword, 0, 0, 4},
    {"3D", "SurfaceLocation", kDword, 0x80, 0, 5},
    {"3D", "AllowMultipass", kBool, 1, 1, 12},
    {"3D", "CEAvailable", kBool, 1, 1, 13},
    {"3D", "ForceHPVertexCopy", kBool, 0, 1, 14},
    {"3D", "FragSize", kDword, 0x40C00000, 1, 15},
    {"3D", "VertexCompositing", kBool, 0, 1, 16},
    {"3D", "HqCubemaps", kBool, 0, 1, 17},
    {"3D", "HZFlags", kDword, 7, 1, 18},
    {"3D", "IndexBufferCacheSize", kDword, 0x10000, 1, 19},
    {"3D", "MatchRefRastBugs", kDword, 3, 0, 20},
    {"3D", "Queries", kDword, 3, 1, 21},
    {"3D", "ShaderOpt", kDword, 0x23, 1, 22},
    {"3D", "TEEnable", kBool, 1, 1, 23},
    {"3D", "TEFilteringOptions", kDword, 0x4FFFFFF, 1, 24},
    {"3D", "TELodBias", kDword, 0, 1, 25},
    {"3D", "TempBufferSize", kDword, 0x400, 1, 26},
    {"DirectX", "FeatureControl", kDword, 2, 0, 27},
    {"DirectX", "DisableClipTLVerts", kBool, 0, 1, 28},
    {"DirectX", "GuardBandClipping", kBool, 1, 1, 29},
    {"DirectX", "HwPureDevice", kBool, 1, 1, 30},
    {"DirectX", "HwTransformLight", kBool, 1, 1, 31},
    {"DirectX", "PixelShader", kDword, 0x300, 0, 32},
    {"DirectX", "VertexBuffers", kDword, 1, 1, 33},
    {"DirectX", "VertexShader", kDword, 0x300, 0, 34},
    {"OGL", "TripleHead", kBool, 0, 0, 35},
    {"OGL", "PolygonOffset", kBool, 1, 0, 36},
    {"OGL", "WideLines", kBool, 1, 0, 37},
    {"OGL", "SmoothWideLines", kBool, 1, 0, 38},
    {"OGL", "LineStipple", kDword, 1, 0, 39},
    {"OGL", "TextureOptions", kDword, 0, 0, 40},
    {"OGL", "DisplayListMode", kDword, 1, 0, 50},
    {"OGL", "Debug", kDword, 0, 0, 41},
    {"OGL", "Overlay", kBool, 0, 0, 42},
    {"OGL", "Stereo", kBool, 0, 0, 43},
    {"OGL", "StereoDisplayMode", kDword, 0, 0, 44},
    {"OGL", "MultiMonDrawPixels", kBool, 0, 0, 45},
    {"OGL", "MultiMonitor", kBool, 1, 0, 46},
    {"OGL", "AlternateVendor", kBool, 0, 0, 47},
    {"OGL", "Version", kDword, 0x200, 0, 48},
    {"OGL", "ForceWindowIntensityInCD", kBool, 0, 0, 49},
    {"OGL", "HwTransformLight", kBool, 1, 0, 51},
    {"OGL", "L8_3D_L16_3D", kBool, 0, 0, 52},
    {"OGL", "DisableUCPEdges", kBool, 0, 0, 53},
    {"OGL", "EnableVertexCache", kBool, 1, 0, 54},
    {"DisplayDriver", "PuntAll2d", kBool, 0, 0, 55},
    {"DisplayDriver", "Simulate2d", kBool, 0, 0, 56},
    {"DisplayDriver", "StretchBlt", kBool, 0, 0, 57},
    {"System", "MmFlags", kDword, 0x100E8, 0, 64},
    {"DirectX", "DdFlags", kDword, 0x8007, 0, 66},
    {"System", "MmDebugFlags", kDword, 0, 0, 65},
    {"System", "BmDebugFlags", kDword, 0xA0, 0, 58},
    {"System", "BmDebugInfo", kDword, 0, 0, 59},
    {"System", "BmDbgOutLvl", kDword, 0, 0, 60},
    {"System", "BmBuffers", kDword, 0x8080100, 0, 61},
    {"System", "BmCacheFifoSize", kDword, 0x20182008, 0, 62},
    {"System", "BmRequestSize", kDword, 0x884, 0, 63},
    {"System", "EAR30PSCTL2", kBool, 0, 1, 67},
    {"System", "EAR30PSSYNC", kBool, 0, 1, 68},
    {"System", "EAR98", kBool, 0, 1, 69},
    {"System", "PsBmMicrocode", kBool, 1, 1, 70},
    {"System", "PsBmConstants", kBool, 1, 1, 71},
    {"System", "CeBmMicrocode", kBool, 1, 1, 72},
    {"System", "CeBmConstants", kBool, 1, 1, 73},
    {"3D", "DdBlitSoft", kDword, 0, 0, 6},
    {"3D", "DdVPEControl", kDword, 0x20, 0, 7},
    {"3D", "DdVPEStripWidth", kDword, 0, 0, 8},
    {"3D", "DdVPEGaussSigma", kDword, 0, 0, 9},
    {"System", "DebugPatches", kDword, 0, 0, 10},
    {"System", "VSyncInt", kBool, 0, 0, 74},
    {"3D", "VivchromeFullScreen", kBool, 0, 0, 75},
    {"3D", "VivchromeRender", kBool, 0, 0, 76},
    {"DirectX", "DxVaSupport", kBool, 1, 0, 77},
    {"DirectX", "DxVaSupportIndicator", kBool, 0, 0, 78},
    {"DisplayDriver", "TextAntiAliasing", kBool, 1, 0, 79},
    {"DirectX", "OverlayEnable", kBool, 1, 0, 80},
    {"DirectX", "WaitOnFieldFlip", kBool, 1, 0, 81},
    {"DirectX", "OverlayAutoFlipEnable", kBool, 0, 0, 82},
    {"DirectX", "VPEEnable", kBool, 0, 0, 83},
    {"DirectX", "VideoAnalyst", kBool, 0, 0, 84},
    {"System", "TlbPrefCnt", kDword, 1, 0, 85},
    {"DirectX", "LockCachedPointerInUserMem", kBool, 1, 0, 86},
};
// Tests loop to a literal 86, so a row added or dropped stops the build here instead of going
// untested or being read past the end.
static_assert(sizeof(kOptionTable) / sizeof(kOptionTable[0]) == 86);

// The documented default of a key (the first row that has it).
inline MUINT32 DocumentedDefault(const char* pszKey) {
    // HwTransformLight is the one key with two rows, and both give 1, so the first serves either
    // group.
    for (const OptionRow& row : kOptionTable) {
        if (std::strcmp(row.key, pszKey) == 0) return row.defaultValue;
    }
    // An unknown key ends the program, so a misspelt one cannot pass for a default of 0.
    std::abort();
}

}  // namespace regtest
