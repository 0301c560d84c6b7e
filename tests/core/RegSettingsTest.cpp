/*
 * Checks how settings are built from a board's options, how each class derives its value from the
 * raw registry answer, and which settings a refresh or invalidation reaches. A test changes the
 * answers map, constructs RegSettings through the session, and refreshes the list; before that
 * refresh the settings are invalid and hold defaults. The constructor finds the options through
 * the session's device, so the option set has to be built and attached first. Tests delete the
 * settings they make, because the fixture's teardown expects the allocator to have no live blocks.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/runtime/RegSettings.h"
#include "tests/core/RegOptionTestSupport.h"

namespace {

using namespace regtest;

constexpr auto kNumber = RegSettingClass::Number;
// Hides the kBool of regtest, which names an option kind: a declaration in this namespace wins
// over one that the using directive brings in.
constexpr auto kBool = RegSettingClass::Bool;
constexpr auto kConst = RegSettingClass::Const;
constexpr auto kCapped = RegSettingClass::Capped;
constexpr auto kDependent = RegSettingClass::Dependent;
constexpr auto kBufferSplit = RegSettingClass::BufferSplit;
constexpr auto kByteFields = RegSettingClass::ByteFields;
constexpr auto kNibbleFields = RegSettingClass::NibbleFields;
constexpr auto kLocation = RegSettingClass::Location;
constexpr auto kMirrored = RegSettingClass::Mirrored;

// One expected setting. The row's index is the position in the list, from 0, and member is the
// number for GetMember, from 1. BmDebugFlags, for instance, is at position 1 but is member 54.
struct SettingRow {
    const char* group;  // of the option read; null for the constant
    const char* key;
    RegSettingClass cls;
    // Bit 0 stands for the first session's refresh and bit 1 for the one of every session. A
    // setting with 3 is read by both; one with 1 keeps what the first session read.
    MUINT32 mask;
    MUINT32 member;
};

// The board's 81 settings in creation order.
constexpr SettingRow kSettingTable[] = {
    {"System", "DebugPatches", kMirrored, 1, 1},
    {"System", "BmDebugFlags", kNumber, 1, 54},
    {"System", "BmBuffers", kBufferSplit, 1, 57},
    {"System", "BmCacheFifoSize", kByteFields, 3, 58},
    {"System", "BmRequestSize", kNibbleFields, 3, 59},
    {"System", "MmFlags", kNumber, 1, 67},
    {"DirectX", "DdFlags", kNumber, 3, 68},
    {"System", "MmDebugFlags", kNumber, 3, 69},
    {"System", "EAR30PSCTL2", kBool, 3, 60},
    {"System", "EAR30PSSYNC", kBool, 3, 61},
    {"System", "EAR98", kBool, 3, 62},
    {"System", "PsBmMicrocode", kBool, 3, 63},
    {"System", "PsBmConstants", kBool, 3, 64},
    {"System", "CeBmMicrocode", kBool, 3, 65},
    {"System", "CeBmConstants", kBool, 3, 66},
    {"System", "MmMaxApertureSize", kNumber, 1, 52},
    {"3D", "ForceAGPTextures", kBool, 3, 3},
    {"3D", "AGPSize", kCapped, 1, 4},
    {"DirectX", "SwapTexturesVidMemOptions", kBool, 3, 5},
    {"System", "PhysicalMemory", kNumber, 1, 8},
    {"3D", "SurfaceLocation", kLocation, 3, 11},
    {"3D", "AllowMultipass", kBool, 3, 28},
    {"3D", "CEAvailable", kBool, 3, 23},
    {"3D", "ForceHPVertexCopy", kBool, 3, 13},
    {"3D", "FragSize", kNumber, 3, 2},
    {"3D", "VertexCompositing", kBool, 3, 14},
    {"3D", "HqCubemaps", kBool, 3, 16},
    {"3D", "IndexBufferCacheSize", kNumber, 3, 12},
    {"3D", "MatchRefRastBugs", kMirrored, 3, 21},
    {"3D", "Queries", kMirrored, 3, 22},
    {"3D", "ShaderOpt", kMirrored, 3, 15},
    {"3D", "TEEnable", kBool, 3, 30},
    {"3D", "TEFilteringOptions", kNumber, 3, 31},
    {"3D", "TELodBias", kNumber, 3, 32},
    {"3D", "TempBufferSize", kNumber, 3, 10},
    {"DirectX", "FeatureControl", kMirrored, 3, 29},
    {"DirectX", "DisableClipTLVerts", kBool, 3, 27},
    {"DirectX", "GuardBandClipping", kBool, 3, 24},
    {"DirectX", "HwTransformLight", kBool, 3, 6},
    {"DirectX", "HwPureDevice", kDependent, 3, 7},
    {"DirectX", "PixelShader", kNumber, 3, 26},
    {"DirectX", "VertexBuffers", kNumber, 3, 9},
    {"DirectX", "VertexShader", kNumber, 3, 25},
    {"OGL", "TripleHead", kBool, 3, 33},
    {"OGL", "PolygonOffset", kBool, 3, 34},
    {"OGL", "WideLines", kBool, 3, 35},
    {"OGL", "SmoothWideLines", kBool, 3, 36},
    {"OGL", "LineStipple", kNumber, 3, 37},
    {"OGL", "TextureOptions", kNumber, 3, 38},
    {"OGL", "DisplayListMode", kNumber, 3, 48},
    {"OGL", "Debug", kNumber, 3, 39},
    {"OGL", "Overlay", kBool, 3, 40},
    {"OGL", "Stereo", kBool, 3, 41},
    {"OGL", "StereoDisplayMode", kNumber, 3, 42},
    {"OGL", "MultiMonDrawPixels", kBool, 3, 43},
    {"OGL", "MultiMonitor", kBool, 3, 44},
    {"OGL", "AlternateVendor", kBool, 3, 45},
    {"OGL", "Version", kNumber, 3, 46},
    {"OGL", "ForceWindowIntensityInCD", kBool, 3, 47},
    {"OGL", "HwTransformLight", kBool, 3, 49},
    {"OGL", "L8_3D_L16_3D", kBool, 3, 50},
    {"OGL", "DisableUCPEdges", kBool, 3, 51},
    {"OGL", "EnableVertexCache", kBool, 3, 53},
    {"3D", "DdBlitSoft", kNumber, 3, 17},
    {"3D", "DdVPEControl", kNumber, 3, 18},
    {"3D", "DdVPEStripWidth", kNumber, 3, 19},
    {"3D", "DdVPEGaussSigma", kNumber, 3, 20},
    {"System", "BmDebugInfo", kNumber, 1, 55},
    {"System", "BmDbgOutLvl", kNumber, 3, 56},
    {"System", "VSyncInt", kBool, 3, 70},
    {nullptr, nullptr, kConst, 1, 71},
    {"DirectX", "DxVaSupport", kBool, 3, 72},
    {"DirectX", "DxVaSupportIndicator", kBool, 3, 73},
    {"DisplayDriver", "TextAntiAliasing", kBool, 3, 74},
    {"DirectX", "OverlayEnable", kBool, 3, 75},
    {"DirectX", "WaitOnFieldFlip", kBool, 3, 76},
    {"DirectX", "OverlayAutoFlipEnable", kBool, 3, 77},
    {"DirectX", "VPEEnable", kBool, 1, 78},
    {"DirectX", "VideoAnalyst", kBool, 1, 79},
    {"System", "TlbPrefCnt", kNumber, 1, 80},
    {"DirectX", "LockCachedPointerInUserMem", kBool, 3, 81},
};
// 80 rows read an option and one is the constant. Six of the 86 options have no row: HZFlags, the
// two Vivchrome keys, and PuntAll2d, Simulate2d and StretchBlt, which RegSessionSettings covers.
static_assert(std::size(kSettingTable) == 81);

// A board with its option set built, over a registry a test can change.
class RegSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        options = MNew<RegOptionSet>();
        ASSERT_NE(options, nullptr);
        MBOOL ok = 0;
        options->Build(&ok);
        ASSERT_EQ(ok, 1u);
        // Settings find their options by way of the session's device, so without this link their
        // construction reports failure.
        board.device.m_poOptionSet = options;
    }
    void TearDown() override {
        // The options go first, so that the check below counts only what a test forgot to delete.
        MDelete(options);
        EXPECT_EQ(allocator.live, 0);
    }

    // Builds the settings and reads them all, as the first session does.
    RegSettings* BuildAndRefresh() {
        MBOOL ok = 0;
        auto* settings = MNew<RegSettings>(&ok, &board.session);
        // ASSERT_NE returns from the function without a value, so it cannot be used in one that
        // returns a pointer.
        EXPECT_NE(settings, nullptr);
        EXPECT_EQ(ok, 1u);
        // Construction alone reads nothing from the registry; this step fetches the answers and
        // makes the settings valid.
        settings->m_oList.RefreshByMask(&board.session, REG_REFRESH_ALL);
        return settings;
    }

    // Declared first, so that it is installed before the other members exist and removed after
    // they are gone.
    CountingAllocator allocator;
    std::map<std::string, MUINT32> answers;
    // Has to follow answers, whose address its registry function keeps.
    Board board{MapRegistry(&answers)};
    RegOptionSet* options = nullptr;
};

TEST_F(RegSettingsTest, BuildsTheDocumentedTableAllInvalid) {
    MBOOL ok = 0;
    auto* settings = MNew<RegSettings>(&ok, &board.session);
    ASSERT_EQ(ok, 1u);
    ASSERT_EQ(settings->m_oList.GetCount(), 81u);
    for (MUINT32 i = 0; i < 81; ++i) {
        const SettingRow& row = kSettingTable[i];
        SCOPED_TRACE(row.key != nullptr ? row.key : "constant");
        RegSetting* setting = settings->m_oList.Get(i);
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(setting->GetClass(), row.cls);
        EXPECT_EQ(setting->GetMask(), row.mask);
        EXPECT_EQ(settings->GetMember(row.member), setting) << "named member " << row.member;
        // Nothing has been refreshed yet, so the setting is invalid although its raw value is
        // already filled in.
        EXPECT_EQ(setting->IsValid(), 0u);
        // The constant reads no option, so there is no key or group to compare and its raw value
        // is 0.
        if (row.key == nullptr) {
            EXPECT_EQ(setting->GetOption(), nullptr);
            EXPECT_EQ(setting->GetRaw(), 0u);
            continue;
        }
        ASSERT_NE(setting->GetOption(), nullptr);
        EXPECT_STREQ(setting->GetOption()->GetKey(), row.key);
        EXPECT_STREQ(setting->GetOption()->GetGroup(), row.group);
        EXPECT_EQ(setting->GetRaw(), DocumentedDefault(row.key));  // raw starts at the default
    }
    // Member numbers run from 1 to 81, and the number on either side gives null.
    EXPECT_EQ(settings->GetMember(0), nullptr);
    EXPECT_EQ(settings->GetMember(82), nullptr);
    delete settings;
}

TEST_F(RegSettingsTest, EverySettingDerivesItsValueUnderEachBuildsAnswers) {
    struct Build {
        const char* name;
        RegistryFn registry;
        MUINT32 mmFlags;
        MUINT32 bmDebugFlags;
    } builds[] = {
        {"X build", XBuildRegistry(), 0x10028, 16},
        {"kernel build", KernelBuildRegistry(false), 0x100A8, 0},
        {"kernel build, virtual machine", KernelBuildRegistry(true), 0x100E8, 0},
    };
    for (Build& build : builds) {
        SCOPED_TRACE(build.name);
        Board other(build.registry);
        // The fixture's options serve this board as well: an option asks the board of the session
        // passed to it.
        other.device.m_poOptionSet = options;
        MBOOL ok = 0;
        auto* settings = MNew<RegSettings>(&ok, &other.session);
        ASSERT_EQ(ok, 1u);
        settings->m_oList.RefreshByMask(&other.session, REG_REFRESH_ALL);
        for (MUINT32 i = 0; i < 81; ++i) {
            const SettingRow& row = kSettingTable[i];
            RegSetting* setting = settings->m_oList.Get(i);
            EXPECT_EQ(setting->IsValid(), 1u);
            // These registries answer only two keys, so the rest get their defaults. The
            // derivations leave those unchanged: AGPSize 64 is below its cap, and HwPureDevice
            // stays 1 because HwTransformLight is 1.
            MUINT32 expected = row.key == nullptr ? 0 : DocumentedDefault(row.key);
            if (setting == settings->m_poMmFlags) expected = build.mmFlags;
            if (setting == settings->m_poBmDebugFlags) expected = build.bmDebugFlags;
            EXPECT_EQ(setting->Get(), expected) << (row.key != nullptr ? row.key : "constant");
        }
        // The fields of the split settings, from the defaults.
        EXPECT_EQ(settings->m_poBmBuffers->GetUnit(), 256u);
        // From the default 0x8080100: the top byte 8 times 1024 gives 8192, and divided by the
        // unit in the low 12 bits, 0x100 or 256, that makes 32.
        EXPECT_EQ(settings->m_poBmBuffers->GetCount(), 32u);
        // The default 0x20182008 taken from the low byte up: 0x08, 0x20, 0x18, 0x20.
        const MUINT32 bytes[] = {8, 32, 24, 32};
        for (MUINT32 b = 0; b < 4; ++b) EXPECT_EQ(settings->m_poBmCacheFifoSize->GetByte(b), bytes[b]);
        // The default 0x884 taken from the low nibble up.
        const MUINT32 nibbles[] = {4, 8, 8};
        for (MUINT32 n = 0; n < 3; ++n) EXPECT_EQ(settings->m_poBmRequestSize->GetNibble(n), nibbles[n]);
        EXPECT_EQ(settings->m_poSurfaceLocation->GetLocation(), 0x80u);
        EXPECT_EQ(settings->m_poShaderOpt->GetCopy(), 0x23u);
        delete settings;
    }
}

// One derivation: the answer given to a key, and what the setting makes of it.
struct DerivationCase {
    const char* key;
    MUINT32 answer;
    MUINT32 value;
    // What these hold depends on the test that uses the case, and elements not given are 0.
    MUINT32 fields[4];  // count and unit, bytes, nibbles or location word
};

class DerivationTest : public RegSettingsTest {
protected:
    // Runs each case on freshly built settings. The check is a plain function pointer, so the
    // lambdas passed in cannot capture anything and get all they need from their two arguments.
    void Check(const DerivationCase* cases, size_t count, void (*check)(RegSettings*, const DerivationCase&)) {
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(::testing::Message() << cases[i].key << " = 0x" << std::hex << cases[i].answer);
            // Drops the previous case's key, so that just one key is answered and the others fall
            // back to their defaults.
            answers.clear();
            answers[cases[i].key] = cases[i].answer;
            RegSettings* settings = BuildAndRefresh();
            check(settings, cases[i]);
            delete settings;
        }
    }
};

// Values above 128 become 128, so 129 and 0xFFFFFFFE both do, but 0xFFFFFFFF passes through
// unchanged.
TEST_F(DerivationTest, CappedAtOneHundredTwentyEightExceptAllOnes) {
    const DerivationCase cases[] = {
        {"AGPSize", 256, 128, {}},
        {"AGPSize", 128, 128, {}},
        {"AGPSize", 129, 128, {}},
        {"AGPSize", 127, 127, {}},
        {"AGPSize", 0, 0, {}},
        {"AGPSize", 0xFFFFFFFE, 128, {}},
        {"AGPSize", 0xFFFFFFFF, 0xFFFFFFFF, {}},
    };
    Check(cases, std::size(cases), [](RegSettings* s, const DerivationCase& c) {
        EXPECT_EQ(s->m_poAGPSize->Get(), c.value);
        // The cap applies to the derived value only; the raw value still shows the answer as
        // given, 256 for example.
        EXPECT_EQ(s->m_poAGPSize->GetRaw(), c.answer);
    });
}

// The count is the top byte times 1024, divided by the unit in the low 12 bits. A zero top byte
// works as 1 and a zero unit as 8, so an answer of 0 gives 1024 / 8 = 128. The division rounds
// down: a unit of 0xFFF, or 4095, goes into 1024 zero times.
TEST_F(DerivationTest, BufferSplitIntoCountAndUnit) {
    const DerivationCase cases[] = {
        {"BmBuffers", 0, 0, {128, 8}},
        {"BmBuffers", 0x01000000, 0x01000000, {128, 8}},
        {"BmBuffers", 0x02000400, 0x02000400, {2, 1024}},
        {"BmBuffers", 0x08FFF100, 0x08FFF100, {32, 256}},  // bits 12-23 unused
        {"BmBuffers", 0xFF000001, 0xFF000001, {255 * 1024, 1}},
        {"BmBuffers", 0x01000FFF, 0x01000FFF, {0, 0xFFF}},  // unit above the total
    };
    Check(cases, std::size(cases), [](RegSettings* s, const DerivationCase& c) {
        // The split fills separate members; Get still returns the answer whole, the unused bits
        // included.
        EXPECT_EQ(s->m_poBmBuffers->Get(), c.value);
        EXPECT_EQ(s->m_poBmBuffers->GetCount(), c.fields[0]);
        EXPECT_EQ(s->m_poBmBuffers->GetUnit(), c.fields[1]);
    });
}

TEST_F(DerivationTest, ByteAndNibbleFields) {
    const DerivationCase bytes[] = {
        {"BmCacheFifoSize", 0xAABBCCDD, 0xAABBCCDD, {0xDD, 0xCC, 0xBB, 0xAA}},
        {"BmCacheFifoSize", 0x80000001, 0x80000001, {0x01, 0, 0, 0x80}},
    };
    Check(bytes, std::size(bytes), [](RegSettings* s, const DerivationCase& c) {
        // Byte 0 is the lowest, so 0xAABBCCDD gives 0xDD first and 0xAA last.
        for (MUINT32 b = 0; b < 4; ++b) EXPECT_EQ(s->m_poBmCacheFifoSize->GetByte(b), c.fields[b]);
    });
    const DerivationCase nibbles[] = {
        {"BmRequestSize", 0xFFFF1234, 0xFFFF1234, {4, 3, 2}},
        {"BmRequestSize", 0x00000F0E, 0x00000F0E, {0xE, 0, 0xF}},
    };
    Check(nibbles, std::size(nibbles), [](RegSettings* s, const DerivationCase& c) {
        // Nibble 0 is the lowest and three are compared: 0xFFFF1234 gives 4, 3 and 2, and the bits
        // above them play no part.
        for (MUINT32 n = 0; n < 3; ++n) EXPECT_EQ(s->m_poBmRequestSize->GetNibble(n), c.fields[n]);
    });
}

// The lower six nibbles are judged one by one and replaced by 0 when above 8, while the top byte
// is kept whole. In 0x00A0F978 the A, F and 9 are dropped, which leaves 0x78; in 0x9A888888 the 9A
// is in the top byte and the 8s are allowed, so nothing changes.
TEST_F(DerivationTest, LocationWordDropsNibblesAboveEightBelowTheTopByte) {
    const DerivationCase cases[] = {
        {"SurfaceLocation", 0x80, 0x80, {0x80}},
        {"SurfaceLocation", 0x99, 0x99, {0}},
        {"SurfaceLocation", 0x00A0F978, 0x00A0F978, {0x78}},
        {"SurfaceLocation", 0xFFFFFFFF, 0xFFFFFFFF, {0xFF000000}},
        {"SurfaceLocation", 0x9A888888, 0x9A888888, {0x9A888888}},
    };
    Check(cases, std::size(cases), [](RegSettings* s, const DerivationCase& c) {
        // Filtering affects the location word alone; Get returns the answer as read.
        EXPECT_EQ(s->m_poSurfaceLocation->Get(), c.value);
        EXPECT_EQ(s->m_poSurfaceLocation->GetLocation(), c.fields[0]);
    });
}

TEST_F(DerivationTest, MirroredKeepsACopyOfTheValue) {
    const DerivationCase cases[] = {
        {"DebugPatches", 7, 7, {7}},
        {"FeatureControl", 0xFFFFFFFF, 0xFFFFFFFF, {0xFFFFFFFF}},
    };
    Check(cases, std::size(cases), [](RegSettings* s, const DerivationCase& c) {
        // The key is a const char pointer, and comparing it with a std::string compares the text
        // rather than the addresses.
        RegMirroredSetting* setting =
            c.key == std::string("DebugPatches") ? s->m_poDebugPatches : s->m_poFeatureControl;
        EXPECT_EQ(setting->Get(), c.value);
        EXPECT_EQ(setting->GetCopy(), c.fields[0]);
    });
}

// The value is 1 only when both answers are 1. With lighting at 0 and pure device at 1, the
// setting reads 0 although its own option said 1.
TEST_F(RegSettingsTest, PureDeviceFollowsTransformAndLighting) {
    struct {
        MUINT32 transformLight, pureDevice, expected;
    } cases[] = {{1, 1, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        answers["HwTransformLight"] = c.transformLight;
        answers["HwPureDevice"] = c.pureDevice;
        RegSettings* settings = BuildAndRefresh();
        EXPECT_EQ(settings->m_poHwPureDevice->Get(), c.expected) << c.transformLight << c.pureDevice;
        // Raw keeps the option's own answer, which is how a 0 imposed by the other setting can be
        // told from a 0 in the registry.
        EXPECT_EQ(settings->m_poHwPureDevice->GetRaw(), c.pureDevice);
        // HwTransformLight exists for DirectX and for OGL under one key, and the dependency has to
        // be on the DirectX setting.
        EXPECT_EQ(settings->m_poHwPureDevice->GetDependsOn(), settings->m_poHwTransformLightDx);
        delete settings;
    }
}

TEST_F(RegSettingsTest, AFurtherSessionRereadsOnlyTheMaskTwoSettings) {
    RegSettings* settings = BuildAndRefresh();
    // Every key now answers something new.
    for (const SettingRow& row : kSettingTable) {
        // Differs from the defaults, so a setting that is read again cannot be mistaken for one
        // left alone.
        if (row.key != nullptr) answers[row.key] = 0x5A5A5A5A;
    }
    // Picks the settings whose mask has bit 1 and reads them again although they are still valid.
    settings->m_oList.RefreshByMask(&board.session, REG_REFRESH_EVERY_SESSION);
    unsigned firstOnly = 0;
    for (MUINT32 i = 0; i < 81; ++i) {
        const SettingRow& row = kSettingTable[i];
        RegSetting* setting = settings->m_oList.Get(i);
        SCOPED_TRACE(row.key != nullptr ? row.key : "constant");
        EXPECT_EQ(setting->IsValid(), 1u);
        if (row.mask == 3) {
            EXPECT_EQ(setting->GetRaw(), 0x5A5A5A5Au);
        } else {
            ++firstOnly;
            // The first refresh ran with an empty map, so a setting that was passed over still
            // holds its default.
            EXPECT_EQ(setting->GetRaw(), row.key == nullptr ? 0 : DocumentedDefault(row.key));
        }
    }
    // The settings with mask 1, the constant among them.
    EXPECT_EQ(firstOnly, 12u);
    // The further members follow the re-read of a mask-3 setting.
    EXPECT_EQ(settings->m_poBmCacheFifoSize->GetByte(3), 0x5Au);
    // A second read would have given 34: 0x5A is 90, times 1024 is 92160, divided by the unit
    // 0xA5A or 2650.
    EXPECT_EQ(settings->m_poBmBuffers->GetCount(), 32u);  // mask 1: untouched
    delete settings;
}

// Invalidation clears only the valid flag. Get does not go back to the registry, so a new answer
// stays unseen until the next refresh.
TEST_F(RegSettingsTest, InvalidatedSettingsKeepAnsweringTheLastRead) {
    answers["MmFlags"] = 0x1234;
    RegSettings* settings = BuildAndRefresh();
    answers["MmFlags"] = 0x9999;
    settings->m_oList.InvalidateByMask(REG_REFRESH_FIRST_SESSION);
    EXPECT_EQ(settings->m_poMmFlags->IsValid(), 0u);
    EXPECT_EQ(settings->m_poMmFlags->Get(), 0x1234u);
    EXPECT_EQ(settings->m_poDdFlags->IsValid(), 0u);  // mask 3 shares bit 0
    // A zero mask shares no bit with the settings' masks, which are 1 or 3.
    settings->m_oList.InvalidateByMask(0);
    settings->m_oList.RefreshByMask(&board.session, REG_REFRESH_FIRST_SESSION);
    EXPECT_EQ(settings->m_poMmFlags->Get(), 0x9999u);
    delete settings;
}

TEST_F(RegSettingsTest, ExhaustedMemoryAtAnySettingLeavesNothingBehind) {
    for (unsigned failAt = 1; failAt <= 81; ++failAt) {
        long live = allocator.live;
        MBOOL ok = 1;
        // Storage is taken before failAt is set, so the countdown covers only what the constructor
        // allocates, one block for each of the 81 settings.
        void* storage = g_poAllocator->Alloc(sizeof(RegSettings));
        allocator.failAt = failAt;
        auto* settings = ::new (storage) RegSettings(&ok, &board.session);
        allocator.failAt = 0;
        ASSERT_EQ(ok, 0u) << failAt;
        // The constructor frees the settings made before the failure and clears the list and the
        // named members, so no pointer to a freed setting remains.
        EXPECT_EQ(settings->m_oList.GetCount(), 0u);
        for (MUINT32 position = 1; position <= 81; ++position) {
            ASSERT_EQ(settings->GetMember(position), nullptr) << failAt << " member " << position;
        }
        EXPECT_EQ(allocator.live, live + 1) << failAt;  // only the object's own storage
        // A failed object still has to be deleted; that returns the block taken by hand above, and
        // live is back where it was.
        delete settings;
        EXPECT_EQ(allocator.live, live);
    }
}

TEST_F(RegSettingsTest, WithoutACompleteOptionSetNothingIsBuilt) {
    MBOOL ok = 1;
    // Has no device, so there is no way to reach an option set.
    CoreSession lone;
    RegSettings alone(&ok, &lone);
    EXPECT_EQ(ok, 0u);
    EXPECT_EQ(alone.m_oList.GetCount(), 0u);
    // The board still points to the set, but it is now empty, and that also counts as failure.
    options->Clear();
    ok = 1;
    RegSessionSettings session(&ok, &board.session);
    EXPECT_EQ(ok, 0u);
}

TEST_F(RegSettingsTest, EachSessionKeepsThreeSettingsOfItsOwn) {
    // Only the middle of the three settings gets an answer; the other two read their default of 0.
    answers["Simulate2d"] = 1;
    MBOOL ok = 0;
    auto* own = MNew<RegSessionSettings>(&ok, &board.session);
    ASSERT_EQ(ok, 1u);
    ASSERT_EQ(own->m_oList.GetCount(), 3u);
    own->m_oList.RefreshByMask(&board.session, REG_REFRESH_ALL);
    RegBoolSetting* settings[] = {own->m_poPuntAll2d, own->m_poSimulate2d, own->m_poStretchBlt};
    const char* keys[] = {"PuntAll2d", "Simulate2d", "StretchBlt"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(own->m_oList.Get(i), settings[i]);
        EXPECT_STREQ(settings[i]->GetOption()->GetKey(), keys[i]);
        EXPECT_EQ(settings[i]->GetMask(), 3u);
        EXPECT_EQ(settings[i]->GetClass(), RegSettingClass::Bool);
        // Index 1 is Simulate2d, the one key answered above.
        EXPECT_EQ(settings[i]->Get(), i == 1 ? 1u : 0u);
    }
    delete own;
    // A failed build of the session's settings frees what it made.
    for (unsigned failAt = 1; failAt <= 3; ++failAt) {
        long live = allocator.live;
        // With failAt at 1 the countdown is 2: the object's storage succeeds and the first setting
        // fails.
        allocator.failAt = failAt + 1;  // the object's storage comes first
        MBOOL failed = 1;
        auto* partial = MNew<RegSessionSettings>(&failed, &board.session);
        allocator.failAt = 0;
        // The object exists even though its build failed, so the caller has to look at the flag as
        // well as the pointer, and still has to delete it.
        ASSERT_NE(partial, nullptr);
        EXPECT_EQ(failed, 0u);
        // Checked even when a later setting is the one that failed: the first had then been made,
        // and its pointer must be cleared again.
        EXPECT_EQ(partial->m_poPuntAll2d, nullptr);
        delete partial;
        EXPECT_EQ(allocator.live, live);
    }
}

}  // namespace
