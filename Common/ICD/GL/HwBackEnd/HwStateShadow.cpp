/*
 * Mirrors the state words of one hardware context so that repeated values need not be sent again.
 * Compile-time tables give the defaults, and StoreDefaults copies them into the caches. Initialize
 * does this, makes the shadow current and has EmitDefaults send the cached values without
 * comparing them. After that each write checks its indices, compares with the cache, stores the
 * value and calls the device's HwStateTarget under the device lock. The caches therefore have to
 * be filled before EmitDefaults runs, since it reads from them and not from the tables.
 */
#include "Common/ICD/GL/HwBackEnd/HwStateShadow.h"

#include <bit>
#include <cstring>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"

namespace {

// The device-lock request of the shadow's writes.
constexpr MUINT32 kDeviceLockShadow = 12;
// The device operations of the vertex record and of its vertex-mode bit.
constexpr MUINT32 kDeviceLockVertexRecord = 7, kDeviceLockVertexMode = 83;

// State words are untyped 32-bit values, so a float default is stored as its bit pattern: F(1.0f)
// is 0x3F800000, not 1.
constexpr MUINT32 F(float f) { return std::bit_cast<MUINT32>(f); }

// A run of numbers that share a default.
struct DefaultRun {
    // Both ends are inclusive, so {15, 16, 0} covers two numbers. The order table below uses only
    // the bounds and leaves value at 0.
    MUINT32 first, last, value;
};

// Numbers missing here, such as 11 and 13, have no default: their cache words keep the unset fill
// and EmitDefaults does not send them. A number added here must also go into kRenderStateOrder, or
// the static_assert below stops the build.
constexpr DefaultRun kRenderStateDefaults[] = {
    {7, 7, 0},
    {8, 8, 3},
    {9, 9, 2},
    {10, 10, 0x0001FFFF},
    {12, 12, 13},
    {14, 14, 1},
    {15, 16, 0},
    {19, 19, 2},
    {20, 20, 1},
    {22, 22, 3},
    {23, 23, 4},
    {24, 24, 0},
    {25, 25, 8},
    {26, 26, 1},
    {27, 30, 0},
    {34, 35, 0},
    {36, 36, F(0.0f)},
    {37, 38, F(1.0f)},
    {40, 41, 0},
    {47, 48, 0},
    {52, 52, 0},
    {53, 55, 1},
    {56, 56, 8},
    {57, 57, 0},
    {58, 59, ~0u},
    {60, 60, 0},
    {64, 95, 0},
    {128, 135, 0},
    {136, 137, 1},
    {138, 141, 0},
    {142, 142, 1},
    {143, 143, 0},
    {145, 148, 0},
    {151, 153, 0},
    {154, 155, F(1.0f)},
    {156, 157, 0},
    {158, 158, F(1.0f)},
    {159, 161, 0},
    {162, 162, ~0u},
    {163, 164, 0},
    {166, 166, F(4096.0f)},
    {167, 167, 0},
    {168, 168, 15},
    {170, 170, F(1.0f)},
    {171, 171, 1},
    {174, 174, 0},
    {185, 185, 0},
    {186, 188, 1},
    {189, 189, 8},
    {206, 206, 1},
    {207, 207, 2},
    {208, 209, 1},
    {210, 210, 0},
    {211, 212, ~0u},
};

// The order in which the defaulted render states are sent.
constexpr DefaultRun kRenderStateOrder[] = {
    {7, 10, 0},    {12, 12, 0},   {14, 16, 0},   {19, 19, 0},   {207, 207, 0}, {20, 20, 0},
    {208, 208, 0}, {22, 30, 0},   {34, 38, 0},   {40, 41, 0},   {47, 48, 0},   {52, 59, 0},
    {185, 189, 0}, {210, 212, 0}, {60, 60, 0},   {64, 95, 0},   {128, 143, 0}, {145, 148, 0},
    {151, 164, 0}, {166, 168, 0}, {170, 171, 0}, {206, 206, 0}, {209, 209, 0}, {174, 174, 0},
};

// States 0, 23 to 25 and 31 have no default and stay unset.
constexpr DefaultRun kExtendedDefaults[] = {
    {1, 4, 0}, {5, 5, 3}, {6, 19, 0}, {20, 20, F(1.0f)}, {21, 21, 0}, {22, 22, 0xFFFF0001}, {26, 30, 0},
};
// Extended state 3 is defaulted but not among the states sent.
constexpr MUINT32 kExtendedOrder[] = {1,  2,  4,  5,  6,  29, 7,  8,  9,  10, 11, 12, 13,
                                      19, 14, 15, 16, 17, 18, 20, 21, 22, 26, 27, 28, 30};

// Turns the runs into a table indexed by state number. If runs overlap, the later one wins. A run
// reaching N or beyond fails to compile, because the tables are built in constant expressions.
template <MUINT32 N, size_t R>
constexpr auto Expand(const DefaultRun (&runs)[R]) {
    struct Table {
        MUINT32 value[N];
        bool set[N];
    } t{};
    for (MUINT32 n = 0; n < N; ++n) t.value[n] = HwStateShadow::kUnset;
    for (const DefaultRun& r : runs)
        for (MUINT32 n = r.first; n <= r.last; ++n) {
            t.value[n] = r.value;
            // The flag is kept apart from the value, so whether a number has a default never
            // depends on comparing its value with kUnset.
            t.set[n] = true;
        }
    return t;
}
constexpr auto kRenderStateTable = Expand<HwStateShadow::kRenderStates>(kRenderStateDefaults);
constexpr auto kExtended = Expand<HwStateShadow::kExtendedStates>(kExtendedDefaults);

// Every defaulted render state is sent exactly once, and nothing else is.
constexpr bool RenderOrderCoversDefaults() {
    MUINT32 seen[HwStateShadow::kRenderStates] = {};
    for (const DefaultRun& r : kRenderStateOrder)
        for (MUINT32 n = r.first; n <= r.last; ++n) seen[n] += 1;
    // A count, not a flag, so a number listed twice is caught as well as one left out: a defaulted
    // state must be seen once, any other zero times.
    for (MUINT32 n = 0; n < HwStateShadow::kRenderStates; ++n)
        if (seen[n] != (kRenderStateTable.set[n] ? 1u : 0u)) return false;
    return true;
}
static_assert(RenderOrderCoversDefaults());
// 0x45800000 is 4096.0f as bits, which checks that float defaults arrive as patterns and not as
// converted integers.
static_assert(kRenderStateTable.value[168] == 15 && kRenderStateTable.value[166] == 0x45800000u);
static_assert(kRenderStateTable.value[10] == 0x0001FFFF && kRenderStateTable.value[11] == HwStateShadow::kUnset);
static_assert(kExtended.value[22] == 0xFFFF0001u && kExtended.value[23] == HwStateShadow::kUnset);

// Stage states: those of the fixed-function stages 0-7 in the order they are
// sent, then those of every stage.
constexpr MUINT32 kFixedStageTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 22, 23, 24, 26, 27, 28};
// Together with the fixed list this covers types 1 to 11 and 13 to 28 without overlap. The other
// words of a stage's row have no default.
constexpr MUINT32 kAllStageTypes[] = {13, 14, 15, 16, 17, 18, 19, 20, 21, 25};
constexpr MUINT32 kFixedStages = 8;

// Stage 0 differs from the later stages in types 1, 3, 4 and 6, and type 11 defaults to the
// stage's own number. For type 1, stage 0 gets 4 and stage 3 gets 1; for type 11, stage 3 gets 3.
constexpr MUINT32 FixedStageDefault(MUINT32 s, MUINT32 t) {
    switch (t) {
    case 1: return s == 0 ? 4 : 1;
    case 2: return 2;
    case 3: return s == 0 ? 0 : 1;
    case 4: return s == 0 ? 2 : 1;
    case 5: return 2;
    case 6: return s == 0 ? 0 : 1;
    case 11: return s;
    case 26:
    case 27:
    case 28: return 1;
    default: return 0;  // 7-10, 22-24
    }
}
constexpr MUINT32 AllStageDefault(MUINT32 t) { return t == 15 || t == 18 || t == 19 || t == 20 ? 0 : 1; }
// Stage extras: 0-4 of stages 0-7, then 5-13 of every stage.
constexpr MUINT32 ExtraDefault(MUINT32 j) {
    constexpr MUINT32 kValues[HwStateShadow::kStageExtras] = {0,          2,       2, 2, 2, F(1000.0f), F(-1000.0f),
                                                              F(1000.0f), F(1.0f), 0, 0, 0, 4,          0};
    return kValues[j];
}
// Extras below this index exist only for stages 0 to 7, so loops over stages 8 to 19 start here.
constexpr MUINT32 kFixedExtras = 5;

}  // namespace

// Fills bytes with 0xCD so that every word reads as kUnset. Nothing is sent, so a shadow can be
// constructed before its hardware context is ready.
HwStateShadow::HwStateShadow(GlDeviceAggregate* poDevice) : m_poDevice(poDevice) {
    std::memset(renderStates, 0xCD, sizeof renderStates);
    std::memset(stageStates, 0xCD, sizeof stageStates);
    std::memset(extendedStates, 0xCD, sizeof extendedStates);
    std::memset(stageExtras, 0xCD, sizeof stageExtras);
    // Bit 31 of the first word is clear, which agrees with the initial vertexModeBit of 0.
    static constexpr MUINT32 kFresh[kVertexRecordWords] = {0x40000000, 0, 0, ~0u, ~0u, ~0u, ~0u};
    std::memcpy(vertexRecord, kFresh, sizeof vertexRecord);
}

// Needs a device; EmitDefaults tests for one before it calls this.
HwStateTarget* HwStateShadow::Target() const { return &m_poDevice->HwState(); }

// Changes the caches only. Words without a default keep what they held, so a second Initialize
// does not return them to kUnset.
void HwStateShadow::StoreDefaults() {
    for (MUINT32 n = 0; n < kRenderStates; ++n)
        if (kRenderStateTable.set[n]) renderStates[n] = kRenderStateTable.value[n];
    for (MUINT32 s = 0; s < kStages; ++s) {
        if (s < kFixedStages)
            for (MUINT32 t : kFixedStageTypes) stageStates[s][t] = FixedStageDefault(s, t);
        for (MUINT32 t : kAllStageTypes) stageStates[s][t] = AllStageDefault(t);
        for (MUINT32 j = s < kFixedStages ? 0 : kFixedExtras; j < kStageExtras; ++j)
            stageExtras[s][j] = ExtraDefault(j);
        stageTextures[s] = 0;
    }
    for (MUINT32 t = 0; t < kExtendedStates; ++t)
        if (kExtended.set[t]) extendedStates[t] = kExtended.value[t];
}

// The defaults are stored before they are sent because EmitDefaults reads the caches.
void HwStateShadow::Initialize(GLCurrentRecord* poRecord, MUINT32 uiHardwareContextId) {
    // With a first word of all ones, the next vertex record with any other first word compares as
    // different and is sent.
    static constexpr MUINT32 kReset[kVertexRecordWords] = {~0u, 0, 0, ~0u, ~0u, ~0u, ~0u};
    std::memcpy(vertexRecord, kReset, sizeof vertexRecord);
    pendingVertexProgram = 0;
    m_uiHardwareContextId = uiHardwareContextId;
    StoreDefaults();
    BindHwStateShadow(poRecord, this);
    EmitDefaults();
}

void HwStateShadow::EmitDefaults() {
    // Without a device the caches still hold the defaults, but nothing goes out.
    if (m_poDevice == nullptr) return;
    HwStateTarget* poTarget = Target();
    {
        // Each block ends its guard before the next one starts, so the holds never nest;
        // HwStateTarget counts any call made at a lock depth other than 1.
        DeviceLockGuard oLock(m_poDevice, kDeviceLockShadow);
        for (const DefaultRun& r : kRenderStateOrder)
            for (MUINT32 n = r.first; n <= r.last; ++n) poTarget->SetRenderState(n, renderStates[n]);
    }
    {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockShadow);
        // The fixed-function types go to stages 0 to 7 first; the second loop then sends the
        // remaining types for all stages.
        for (MUINT32 s = 0; s < kFixedStages; ++s)
            for (MUINT32 t : kFixedStageTypes) poTarget->SetSamplerState(s, t, stageStates[s][t]);
        for (MUINT32 s = 0; s < kStages; ++s)
            for (MUINT32 t : kAllStageTypes) poTarget->SetSamplerState(s, t, stageStates[s][t]);
    }
    {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockShadow);
        for (MUINT32 t : kExtendedOrder) poTarget->SetExtendedState(t, extendedStates[t]);
    }
    {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockShadow);
        for (MUINT32 s = 0; s < kFixedStages; ++s)
            for (MUINT32 j = 0; j < kFixedExtras; ++j) poTarget->SetStageExtra(s, j, stageExtras[s][j]);
        for (MUINT32 s = 0; s < kStages; ++s)
            for (MUINT32 j = kFixedExtras; j < kStageExtras; ++j) poTarget->SetStageExtra(s, j, stageExtras[s][j]);
    }
    {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockShadow);
        for (MUINT32 s = 0; s < kStages; ++s) poTarget->SetStageTexture(s, stageTextures[s]);
    }
}

namespace {

// Whether a value must go out: it differs from the cache, or the filter is off.
bool MustSend(MUINT32 uiCached, MUINT32 uiValue) {
    // The filter is read at each write, so switching it off takes effect at once and lets equal
    // values through.
    return uiCached != uiValue || WGLContextManager::Instance().m_ucStateFilter == 0;
}

}  // namespace

void HwStateShadow::WriteRenderState(MUINT32 n, MUINT32 uiValue) {
    // The range test comes first, so an index of 256 or more never reaches the array.
    if (n >= kRenderStates || !MustSend(renderStates[n], uiValue)) return;
    renderStates[n] = uiValue;
    DeviceLockGuard oLock(m_poDevice, kDeviceLockShadow);
    Target()->SetRenderState(n, uiValue);
}

void HwStateShadow::WriteVertexRecord(const MUINT32 (&auiWords)[kVertexRecordWords]) {
    const bool bFilter = WGLContextManager::Instance().m_ucStateFilter != 0;
    // All seven words are compared as one block, so a change in one word sends the whole record
    // again.
    if (!bFilter || std::memcmp(vertexRecord, auiWords, sizeof vertexRecord) != 0) {
        std::memcpy(vertexRecord, auiWords, sizeof vertexRecord);
        DeviceLockGuard oLock(m_poDevice, kDeviceLockVertexRecord);
        Target()->SetVertexRecord(vertexRecord);
    }
    // The mode is checked apart from the record: a record that changes only in its lower bits is
    // sent without a mode call. A first word of 0x80000000 gives mode 1, and 0x40000000 gives 0.
    const MUINT8 ucBit = static_cast<MUINT8>(auiWords[0] >> 31);
    if (!bFilter || ucBit != vertexModeBit) {
        vertexModeBit = ucBit;
        // The record's guard has already ended with its block, so this operation takes a hold of
        // its own under its own request number.
        DeviceLockGuard oLock(m_poDevice, kDeviceLockVertexMode);
        Target()->SetVertexMode(ucBit);
    }
}

void HwStateShadow::WriteStageState(MUINT32 uiStage, MUINT32 uiType, MUINT32 uiValue) {
    if (uiStage >= kStages || uiType >= kStageStateWords || !MustSend(stageStates[uiStage][uiType], uiValue)) return;
    stageStates[uiStage][uiType] = uiValue;
    DeviceLockGuard oLock(m_poDevice, kDeviceLockShadow);
    // The cache is indexed by the shadow's stage, while the target gets the render context's
    // number: stage 17 is cached in row 17 and sent as 258.
    Target()->SetSamplerState(HwStageNumber(uiStage), uiType, uiValue);
}

void HwStateShadow::WriteExtendedState(MUINT32 uiType, MUINT32 uiValue) {
    if (uiType >= kExtendedStates || !MustSend(extendedStates[uiType], uiValue)) return;
    extendedStates[uiType] = uiValue;
    DeviceLockGuard oLock(m_poDevice, kDeviceLockShadow);
    Target()->SetExtendedState(uiType, uiValue);
}

void HwStateShadow::WriteStageExtra(MUINT32 uiStage, MUINT32 uiExtra, MUINT32 uiValue) {
    if (uiStage >= kStages || uiExtra >= kStageExtras || !MustSend(stageExtras[uiStage][uiExtra], uiValue)) return;
    stageExtras[uiStage][uiExtra] = uiValue;
    DeviceLockGuard oLock(m_poDevice, kDeviceLockShadow);
    Target()->SetStageExtra(HwStageNumber(uiStage), uiExtra, uiValue);
}

void HwStateShadow::WriteStageTexture(MUINT32 uiStage, MUINT32 uiHandle) {
    // A texture goes out even when the cache holds its handle: a destroyed
    // surface is unbound from every render context under the cache, and a
    // new surface may take its handle, which the cache would then keep from
    // the context. The link keeps the exact bindings and sends only changes.
    if (uiStage >= kStages || (uiHandle == 0 && !MustSend(stageTextures[uiStage], uiHandle))) return;
    // Only handle 0 follows the filter rule. With the filter on, writing 5 twice sends it twice,
    // while writing 0 twice after that sends it once.
    stageTextures[uiStage] = uiHandle;
    DeviceLockGuard oLock(m_poDevice, kDeviceLockShadow);
    Target()->SetStageTexture(HwStageNumber(uiStage), uiHandle);
}
