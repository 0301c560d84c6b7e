// glEnable, glDisable and glIsEnabled over one capability table, and the
// enable record of glPushAttrib(GL_ENABLE_BIT) over the same rows.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <iterator>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Context/GLContext.h"

namespace {

// One capability: its journal entry, the area it marks (0: no marking), and
// how to read and set it (unit: the texture unit for per-unit capabilities).
struct CapabilityRow {
    GLenum cap;
    // Index of this row's entry in the capability-change journal. Each index from 16 to 90 must
    // belong to one row only; JournalCoversEveryEntry checks it at compile time.
    MUINT8 journal;
    MUINT32 area;
    // Must return exactly 0 or 1, because SwitchCapability compares the result with the 0 or 1 it
    // was asked to set. Rows of capabilities that are not per unit ignore the unit.
    MUINT8 (*get)(GLApiExec&, MUINT32 uiUnit);
    void (*set)(GLApiExec&, MUINT32 uiUnit, MUINT8 ucValue);
};

// A byte of a group, with an optional mark of the colour-buffer dirty word.
template <auto Group, auto Field, MUINT32 DrawBufferDirty = 0>
constexpr CapabilityRow FieldRow(GLenum eCap, MUINT8 ucJournal, MUINT32 uiArea) {
    // The reader and writer touch the byte directly, with no group method in between, so this form
    // suits only a flag whose change needs nothing more than the optional colour-buffer mark.
    return {eCap, ucJournal, uiArea, [](GLApiExec& e, MUINT32) -> MUINT8 { return (e.*Group)().*Field; },
            [](GLApiExec& e, MUINT32, MUINT8 v) {
                (e.*Group)().*Field = v;
                // ~0u replaces the whole dirty word, while another non-zero value adds its bits to
                // those already set. The default of 0 compiles to no mark at all.
                if constexpr (DrawBufferDirty == ~0u)
                    e.DrawBuffer().m_uiDirty = ~0u;
                else if constexpr (DrawBufferDirty != 0)
                    e.DrawBuffer().m_uiDirty |= DrawBufferDirty;
            }};
}

template <MUINT32 I>
constexpr CapabilityRow ClipPlaneRow() {
    return {glenum::CLIP_PLANE0 + I, static_cast<MUINT8>(19 + I), kDirtyTransform,
            [](GLApiExec& e, MUINT32) -> MUINT8 { return e.Transform().clipPlaneEnabled[I]; },
            [](GLApiExec& e, MUINT32, MUINT8 v) { e.Transform().SetClipPlaneEnabled(glenum::CLIP_PLANE0 + I, v); }};
}

// The eight lights fill journal entries 34 to 41: light 3, for example, has entry 37. A ninth
// would collide with entry 42 in kSingleRows.
template <MUINT32 I>
constexpr CapabilityRow LightRow() {
    return {glenum::LIGHT0 + I, static_cast<MUINT8>(34 + I), kDirtyLighting,
            [](GLApiExec& e, MUINT32) -> MUINT8 { return e.Lighting().lights[I].enabled; },
            [](GLApiExec& e, MUINT32, MUINT8 v) { e.Lighting().SetLightEnabled(I, v); }};
}

// Both evaluator families come from one template. One-dimensional maps take journal entries 64 to
// 72 and two-dimensional ones 73 to 81, so map I = 2 has entry 66 or 75. The area is 0: a switch
// is journalled and stored but marks nothing.
template <MUINT32 I, bool Two>
constexpr CapabilityRow MapRow() {
    return {(Two ? kFirstMap2 : kFirstMap1) + I, static_cast<MUINT8>((Two ? 73 : 64) + I), 0,
            [](GLApiExec& e, MUINT32) -> MUINT8 {
                return Two ? e.Evaluator().IsMap2Enabled(I) : e.Evaluator().IsMap1Enabled(I);
            },
            [](GLApiExec& e, MUINT32, MUINT8 v) {
                if (Two)
                    e.Evaluator().SetMap2Enabled(I, v);
                else
                    e.Evaluator().SetMap1Enabled(I, v);
            }};
}

// The five texture targets share one byte of enable bits per unit. The reader turns the masked bit
// into 0 or 1; returning the bit itself would make an enabled target look different from the
// requested 1.
template <MUINT8 Bit>
constexpr CapabilityRow TextureRow(GLenum eCap, MUINT8 ucJournal) {
    return {eCap, ucJournal, kDirtyTexture,
            [](GLApiExec& e, MUINT32 u) -> MUINT8 { return (e.Texture().units[u].enables & Bit) ? 1 : 0; },
            [](GLApiExec& e, MUINT32 u, MUINT8 v) {
                // A rectangle texture changes how the unit is set up.
                if (Bit == kEnableRect) e.Texture().MarkDirty(0x200, true);
                // Only this target's bit is passed, so the setter is told the unit and the bit
                // rather than a whole new enables byte.
                e.Texture().SetTargetEnabled(u, Bit, v);
            }};
}

// Coord serves three ways: as offset from the first capability value, as index into texGenEnabled,
// and as offset from glenum::S for the setter. The journal entry is passed in because the four
// entries do not follow coordinate order.
template <MUINT32 Coord>
constexpr CapabilityRow TexGenRow(MUINT8 ucJournal) {
    return {0x0C60 + Coord, ucJournal, kDirtyTexture,
            [](GLApiExec& e, MUINT32 u) -> MUINT8 { return e.Texture().units[u].texGenEnabled[Coord]; },
            [](GLApiExec& e, MUINT32 u, MUINT8 v) { e.Texture().SetTexGenEnabled(u, glenum::S + Coord, v); }};
}

// For flags that must change through a group's method or live outside a plain group byte. Setter
// is a captureless lambda given as a template argument, which lets the row's own lambda call it
// without capturing and so still convert to a function pointer.
template <auto Setter>
constexpr CapabilityRow SetterRow(GLenum eCap, MUINT8 ucJournal, MUINT32 uiArea, MUINT8 (*get)(GLApiExec&, MUINT32)) {
    return {eCap, ucJournal, uiArea, get, [](GLApiExec& e, MUINT32, MUINT8 v) { Setter(e, v); }};
}

// Calls make once per index with the index as a template argument, which an ordinary loop variable
// could not be. The result is one row for each of 0 to N - 1.
template <MUINT32... I>
constexpr auto Rows(std::integer_sequence<MUINT32, I...>, auto make) {
    return std::array<CapabilityRow, sizeof...(I)>{make.template operator()<I>()...};
}

constexpr auto kClipRows =
    Rows(std::make_integer_sequence<MUINT32, 6>{}, []<MUINT32 I>() { return ClipPlaneRow<I>(); });
constexpr auto kLightRows = Rows(std::make_integer_sequence<MUINT32, 8>{}, []<MUINT32 I>() { return LightRow<I>(); });
constexpr auto kMap1Rows =
    Rows(std::make_integer_sequence<MUINT32, 9>{}, []<MUINT32 I>() { return MapRow<I, false>(); });
constexpr auto kMap2Rows =
    Rows(std::make_integer_sequence<MUINT32, 9>{}, []<MUINT32 I>() { return MapRow<I, true>(); });

using E = GLApiExec;
// The order here is free, since MakeTable sorts by capability value. A new row needs an unused
// journal entry, and the count of 75 and the journal check must be kept in step with it.
constexpr CapabilityRow kSingleRows[] = {
    FieldRow<&E::DrawBuffer, &ColorBufferRecord::alphaTestEnabled, kColorDirtyValues>(0x0BC0, 16, kDirtyColorBuffer),
    FieldRow<&E::Evaluator, &EvaluatorRecord::autoNormal>(0x0D80, 17, 0),
    FieldRow<&E::DrawBuffer, &ColorBufferRecord::blendEnabled, kColorDirtyValues>(0x0BE2, 18, kDirtyColorBuffer),
    FieldRow<&E::DrawBuffer, &ColorBufferRecord::colorLogicOpEnabled, kColorDirtyValues>(0x0BF2, 25, kDirtyColorBuffer),
    SetterRow<[](E& e, MUINT8 v) { e.Lighting().SetColorMaterialEnabled(v); }>(
        0x0B57, 26, kDirtyLighting, [](E& e, MUINT32) -> MUINT8 { return e.Lighting().colorMaterialEnabled; }),
    SetterRow<[](E& e, MUINT8 v) { e.Fog().SetColorSumEnabled(v); }>(
        0x8458, 27, kDirtyFog, [](E& e, MUINT32) -> MUINT8 { return e.Fog().colorSumEnabled; }),
    FieldRow<&E::Polygon, &PolygonRecord::cullFaceEnabled>(0x0B44, 28, kDirtyPolygon),
    FieldRow<&E::Depth, &DepthRecord::testEnabled>(0x0B71, 29, kDirtyDepth),
    FieldRow<&E::DrawBuffer, &ColorBufferRecord::ditherEnabled, kColorDirtyValues>(0x0BD0, 30, kDirtyColorBuffer),
    SetterRow<[](E& e, MUINT8 v) { e.Fog().SetEnabled(v); }>(0x0B60, 31, kDirtyFog,
                                                             [](E& e, MUINT32) -> MUINT8 { return e.Fog().enabled; }),
    SetterRow<[](E& e, MUINT8 v) { e.State().m_ucPixelScaleOverride = v; }>(
        glenum::PIXEL_SCALE_OVERRIDE_QEL, 32, 0,
        [](E& e, MUINT32) -> MUINT8 { return e.State().m_ucPixelScaleOverride; }),
    FieldRow<&E::DrawBuffer, &ColorBufferRecord::indexLogicOpEnabled, ~0u>(0x0BF1, 33, kDirtyColorBuffer),
    SetterRow<[](E& e, MUINT8 v) { e.Lighting().SetLightingEnabled(v); }>(
        0x0B50, 42, kDirtyLighting, [](E& e, MUINT32) -> MUINT8 { return e.Lighting().lightingEnabled; }),
    FieldRow<&E::Line, &LineRecord::smoothEnabled>(0x0B20, 43, kDirtyLine),
    SetterRow<[](E& e, MUINT8 v) { e.Line().SetStippleEnabled(v); }>(
        0x0B24, 44, kDirtyLine, [](E& e, MUINT32) -> MUINT8 { return e.Line().stippleEnabled; }),
    FieldRow<&E::Multisample, &MultisampleRecord::enabled>(0x809D, 56, kDirtyMultisample),
    SetterRow<[](E& e, MUINT8 v) { e.Transform().SetNormalize(v); }>(
        0x0BA1, 45, kDirtyTransform, [](E& e, MUINT32) -> MUINT8 { return e.Transform().normalize; }),
    FieldRow<&E::Point, &PointRecord::smoothEnabled>(0x0B10, 46, kDirtyPoint),
    FieldRow<&E::Point, &PointRecord::spriteEnabled>(0x8861, 47, kDirtyPoint),
    FieldRow<&E::Polygon, &PolygonRecord::offsetFillEnabled>(0x8037, 48, kDirtyPolygon),
    FieldRow<&E::Polygon, &PolygonRecord::offsetLineEnabled>(0x2A02, 49, kDirtyPolygon),
    FieldRow<&E::Polygon, &PolygonRecord::offsetPointEnabled>(0x2A01, 50, kDirtyPolygon),
    FieldRow<&E::Polygon, &PolygonRecord::smoothEnabled>(0x0B41, 51, kDirtyPolygon),
    FieldRow<&E::Polygon, &PolygonRecord::stippleEnabled>(0x0B42, 52, kDirtyPolygon),
    SetterRow<[](E& e, MUINT8 v) { e.Transform().SetRescaleNormal(v); }>(
        0x803A, 53, kDirtyTransform, [](E& e, MUINT32) -> MUINT8 { return e.Transform().rescaleNormal; }),
    FieldRow<&E::Multisample, &MultisampleRecord::alphaToCoverage>(0x809E, 57, kDirtyMultisample),
    FieldRow<&E::Multisample, &MultisampleRecord::alphaToOne>(0x809F, 58, kDirtyMultisample),
    FieldRow<&E::Multisample, &MultisampleRecord::sampleCoverage>(0x80A0, 59, kDirtyMultisample),
    FieldRow<&E::Scissor, &ScissorRecord::enabled>(0x0C11, 54, kDirtyScissor),
    FieldRow<&E::Stencil, &StencilRecord::testEnabled>(0x0B90, 55, kDirtyStencil),
    TextureRow<kEnable1D>(0x0DE0, 82),
    TextureRow<kEnable2D>(0x0DE1, 86),
    TextureRow<kEnable3D>(0x806F, 83),
    TextureRow<kEnableCube>(0x8513, 84),
    TextureRow<kEnableRect>(0x84F5, 85),
    TexGenRow<0>(89),
    TexGenRow<1>(90),
    TexGenRow<2>(88),
    TexGenRow<3>(87),
    SetterRow<[](E& e, MUINT8 v) { e.ArbProgram().SetVertexProgramEnabled(v); }>(
        0x8620, 62, kDirtyPrograms, [](E& e, MUINT32) -> MUINT8 { return e.ArbProgram().m_ucVertexEnabled; }),
    SetterRow<[](E& e, MUINT8 v) { e.ArbProgram().SetFragmentProgramEnabled(v); }>(
        0x8804, 63, kDirtyPrograms, [](E& e, MUINT32) -> MUINT8 { return e.ArbProgram().m_ucFragmentEnabled; }),
    FieldRow<&E::GlslProgram, &GLSLProgramState::m_ucPointSizeEnabled>(0x8642, 60, kDirtyPrograms),
    FieldRow<&E::GlslProgram, &GLSLProgramState::m_ucTwoSideEnabled>(0x8643, 61, kDirtyPrograms),
};

// Joins the 43 single rows and the 32 generated ones into one table of 75. Each copy returns the
// position where the next block starts, so the blocks lie end to end without gaps.
constexpr auto MakeTable() {
    std::array<CapabilityRow, std::size(kSingleRows) + 6 + 8 + 9 + 9> aoRows{};
    auto it = std::copy(std::begin(kSingleRows), std::end(kSingleRows), aoRows.begin());
    it = std::copy(kClipRows.begin(), kClipRows.end(), it);
    it = std::copy(kLightRows.begin(), kLightRows.end(), it);
    it = std::copy(kMap1Rows.begin(), kMap1Rows.end(), it);
    std::copy(kMap2Rows.begin(), kMap2Rows.end(), it);
    // Sorting puts equal capability values side by side, where JournalCoversEveryEntry finds them
    // by comparing neighbours. Row numbers exist only after this step, so the hash table and the
    // enable rows are built from the sorted table.
    std::sort(aoRows.begin(), aoRows.end(),
              [](const CapabilityRow& a, const CapabilityRow& b) { return a.cap < b.cap; });
    return aoRows;
}

constexpr auto kCapabilities = MakeTable();

// Runs only in a static_assert. A journal number beyond the array would index out of bounds, which
// is not allowed in a constant expression and so also stops the build.
constexpr bool JournalCoversEveryEntry() {
    // Entries 16-90 each belong to exactly one row (0-15 are the client arrays').
    MUINT32 auiSeen[kCapabilityJournalEntries] = {};
    for (const CapabilityRow& oRow : kCapabilities) auiSeen[oRow.journal] += 1;
    for (MUINT32 i = 0; i < kCapabilityJournalEntries; ++i)
        if (auiSeen[i] != (i < 16 ? 0u : 1u)) return false;
    // The comparison is strict, so a capability listed twice fails here. That matters to
    // FindMultiplier too: two equal values share a slot under every multiplier, and its search
    // would have no end.
    for (MUINT32 i = 1; i < kCapabilities.size(); ++i)
        if (kCapabilities[i - 1].cap >= kCapabilities[i].cap) return false;
    return true;
}
static_assert(kCapabilities.size() == 75, "75 capabilities");
static_assert(JournalCoversEveryEntry(), "sorted, one row per journal entry 16-90");

// A perfect hash of the capability values into 1024 slots: one multiply and
// a table load find a row (the multiplier is searched at compile time).
constexpr MUINT32 kHashSlots = 1024;
// The product wraps at 32 bits and the shift by 22 keeps its top ten bits, giving a slot from 0 to
// 1023. With the first multiplier tried, a value of 1 lands in slot 0x9E3779B1 >> 22 = 632.
constexpr MUINT32 HashSlot(GLenum eCap, MUINT32 uiMultiplier) { return (eCap * uiMultiplier) >> 22; }

// Tries odd multipliers upwards until all 75 rows fall into different slots. The loop has no other
// exit, and changing the set of capabilities may change the multiplier it finds.
constexpr MUINT32 FindMultiplier() {
    for (MUINT32 uiMultiplier = 0x9E3779B1u;; uiMultiplier += 2) {
        bool abUsed[kHashSlots] = {};
        bool bClash = false;
        for (const CapabilityRow& oRow : kCapabilities) {
            const MUINT32 uiSlot = HashSlot(oRow.cap, uiMultiplier);
            bClash = bClash || abUsed[uiSlot];
            abUsed[uiSlot] = true;
        }
        if (!bClash) return uiMultiplier;
    }
}
constexpr MUINT32 kMultiplier = FindMultiplier();

// Each slot holds a row number in one byte, with 0xFF for an empty slot. Row numbers end at 74, so
// they cannot be mistaken for the empty mark.
constexpr auto MakeHashTable() {
    std::array<MUINT8, kHashSlots> aucSlots{};
    for (MUINT8& uc : aucSlots) uc = 0xFF;
    for (MUINT32 i = 0; i < kCapabilities.size(); ++i)
        aucSlots[HashSlot(kCapabilities[i].cap, kMultiplier)] = static_cast<MUINT8>(i);
    return aucSlots;
}
constexpr auto kHashTable = MakeHashTable();

// Returns null for a value outside the table. The hash is free of clashes only among the table's
// own values, so any other value may land on a used slot; comparing the stored capability rejects
// it.
const CapabilityRow* FindCapability(GLenum eCap) {
    const MUINT8 ucRow = kHashTable[HashSlot(eCap, kMultiplier)];
    return ucRow != 0xFF && kCapabilities[ucRow].cap == eCap ? &kCapabilities[ucRow] : nullptr;
}

// Capabilities that SwitchCapability accepts without an error and without storing anything. The
// last three values form an inclusive range.
bool IsIgnoredImaging(GLenum eCap) {
    return eCap == 0x8010 || eCap == 0x8011 || eCap == 0x8012 || eCap == 0x8024 || eCap == 0x802E ||
           (eCap >= 0x80D0 && eCap <= 0x80D2);
}

// Six consecutive values that have no row in the table: SwitchCapability and glIsEnabled hand them
// to the vertex-array state instead.
bool IsClientArray(GLenum eCap) { return eCap >= 0x8074 && eCap <= 0x8079; }

// GL_TEXTURE_GEN_S to GL_TEXTURE_GEN_Q, and the texture-coordinate sets
// (GL_MAX_TEXTURE_COORDS) they exist for.
bool IsTexGen(GLenum eCap) { return eCap >= 0x0C60 && eCap <= 0x0C63; }

// The enable record: which capability each byte holds, and of which unit.
struct EnableByte {
    GLenum cap;
    // 0 for a capability that is not per unit, whose reader and setter ignore it.
    MUINT8 unit;
};

// The order written here is both the byte order of a saved record and the order in which a pop
// restores. The blocks before the texture targets add up to 6 + 9 + 9 + 6 + 3 + 8 + 16 = 57 bytes.
// Of the table's 75 capabilities only glenum::PIXEL_SCALE_OVERRIDE_QEL is left out, so a push of
// the enable bits does not save it.
constexpr auto MakeEnableRecordLayout() {
    std::array<EnableByte, kEnableRecordBytes> aoLayout{};
    MUINT32 i = 0;
    for (GLenum e : {0x0BC0u, 0x0BE2u, 0x0BD0u, 0x0BF2u, 0x0BF1u, 0x0D80u}) aoLayout[i++] = {e, 0};
    for (GLenum e = kFirstMap1; e < kFirstMap1 + 9; ++e) aoLayout[i++] = {e, 0};
    for (GLenum e = kFirstMap2; e < kFirstMap2 + 9; ++e) aoLayout[i++] = {e, 0};
    for (GLenum e = glenum::CLIP_PLANE0; e < glenum::CLIP_PLANE0 + 6; ++e) aoLayout[i++] = {e, 0};
    for (GLenum e : {0x0BA1u, 0x803Au, 0x0B57u}) aoLayout[i++] = {e, 0};
    for (GLenum e = glenum::LIGHT0; e < glenum::LIGHT0 + 8; ++e) aoLayout[i++] = {e, 0};
    for (GLenum e : {0x0B50u, 0x0B20u, 0x0B24u, 0x0B44u, 0x2A02u, 0x8037u, 0x2A01u, 0x0B41u, 0x0B42u, 0x0B10u, 0x8861u,
                     0x0B71u, 0x0B60u, 0x8458u, 0x0C11u, 0x0B90u})
        aoLayout[i++] = {e, 0};
    // The target is the outer loop and the unit the inner one, so a target's four units are
    // neighbours. The second target on unit 2 is byte 57 + 4 * 1 + 2 = 63.
    for (GLenum e : {0x0DE0u, 0x0DE1u, 0x806Fu, 0x8513u, 0x84F5u})
        for (MUINT8 u = 0; u < 4; ++u) aoLayout[i++] = {e, u};
    // Here the unit is the outer loop: coordinate c of unit u is byte 77 + 4 * u + c, which puts
    // the last coordinate of unit 3 at byte 92.
    for (MUINT8 u = 0; u < 4; ++u)
        for (GLenum e = 0x0C60; e < 0x0C64; ++e) aoLayout[i++] = {e, u};
    for (GLenum e : {0x8642u, 0x8643u, 0x8620u, 0x8804u}) aoLayout[i++] = {e, 0};
    // GL_MULTISAMPLE, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_ALPHA_TO_ONE and
    // GL_SAMPLE_COVERAGE belong to the enable group as well as to the
    // multisample group: a pop of GL_ENABLE_BIT alone restores them too.
    for (GLenum e : {0x809Du, 0x809Eu, 0x809Fu, 0x80A0u}) aoLayout[i++] = {e, 0};
    // The count goes out with the array so that a static_assert can compare it with
    // kEnableRecordBytes. Too many entries already fail to compile as an out-of-bounds write, but
    // too few would leave zeroed entries at the end.
    return std::pair{aoLayout, i};
}
constexpr auto kEnableRecordLayout = MakeEnableRecordLayout().first;

// The layout as rows of the capability table, found at compile time.
struct EnableRow {
    MUINT8 row;
    MUINT8 unit;
};
// Turns each capability value into its row number once, at compile time, so that saving and
// restoring need no lookup.
constexpr auto MakeEnableRows() {
    std::array<EnableRow, kEnableRecordBytes> aoRows{};
    for (MUINT32 i = 0; i < kEnableRecordBytes; ++i) {
        // The search has no end test. A capability without a row would read past the table, which
        // a constant expression does not permit, so the mistake shows up as a build error.
        MUINT32 r = 0;
        while (kCapabilities[r].cap != kEnableRecordLayout[i].cap) ++r;
        aoRows[i] = {static_cast<MUINT8>(r), kEnableRecordLayout[i].unit};
    }
    return aoRows;
}
constexpr auto kEnableRows = MakeEnableRows();
static_assert(MakeEnableRecordLayout().second == kEnableRecordBytes, "101 enable bytes");
// Pins the first and last bytes of the per-unit blocks and of the blocks after them. An entry
// added or moved ahead of them shifts these positions and stops the build.
static_assert(kEnableRecordLayout[57].cap == 0x0DE0 && kEnableRecordLayout[76].cap == 0x84F5 &&
              kEnableRecordLayout[77].cap == 0x0C60 && kEnableRecordLayout[92].cap == 0x0C63 &&
              kEnableRecordLayout[92].unit == 3 && kEnableRecordLayout[96].cap == 0x8804 &&
              kEnableRecordLayout[97].cap == 0x809D && kEnableRecordLayout[100].cap == 0x80A0);

}  // namespace

// Common path of glEnable and glDisable. Values with a row are compared, journalled, stored and
// marked, in that order; client arrays go to their own state, the ignored imaging values do
// nothing, and the rest record INVALID_ENUM.
void GLApiExec::SwitchCapability(GLenum eCap, MUINT8 ucValue) {
    const CapabilityRow* poRow = FindCapability(eCap);
    if (poRow == nullptr) {
        if (IsClientArray(eCap)) {
            if (ucValue)
                VertexArrays().EnableClientState(eCap);
            else
                VertexArrays().DisableClientState(eCap);
        } else if (!IsIgnoredImaging(eCap)) {
            m_oErrorRecord.Record(glenum::INVALID_ENUM);
        }
        return;
    }
    // The active unit is read for every capability, though only the texture target and coordinate
    // generation rows use it.
    const MUINT32 uiUnit = Texture().ActiveUnit();
    // Coordinate generation belongs to the coordinate sets: a unit past
    // GL_MAX_TEXTURE_COORDS has none to switch.
    if (IsTexGen(eCap) && uiUnit >= kTexCoordSets) {
        m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    const MUINT8 ucOld = poRow->get(*this, uiUnit);
    // A redundant switch ends here, before the journal and the dirty marks, so it causes no later
    // validation work.
    if (ucOld == ucValue) return;
    // The journal is told the old and the new value before the setter runs. Its result is kept for
    // MarkCapability, which follows the store.
    const bool bRemain = NoteCapabilityChange(poRow->journal, ucOld, ucValue, uiUnit);
    poRow->set(*this, uiUnit, ucValue);
    // Rows with area 0 are the evaluator maps, automatic normals and the pixel scale override.
    // Their change has been journalled and stored by now, but nothing is marked.
    if (poRow->area != 0) MarkCapability(poRow->area, bRemain);
}

void GLApiExec::glEnable(GLenum cap) { SwitchCapability(cap, 1); }

void GLApiExec::glDisable(GLenum cap) { SwitchCapability(cap, 0); }

// Reads through the same rows as SwitchCapability, so the two agree on where a flag lives. Values
// without a row are then tested one group at a time, and every error path returns 0.
GLboolean GLApiExec::glIsEnabled(GLenum cap) {
    if (const CapabilityRow* poRow = FindCapability(cap)) {
        // As glEnable: a unit without a coordinate set has no generation to ask about.
        if (IsTexGen(cap) && !Texture().ActiveUnitHasCoordSet()) {
            m_oErrorRecord.Record(glenum::INVALID_OPERATION);
            return 0;
        }
        return poRow->get(*this, Texture().ActiveUnit());
    }
    // Planes 6 to 11 have no row, yet asking about them gives 0 without recording an error.
    if (cap >= glenum::CLIP_PLANE0 + 6 && cap <= glenum::CLIP_PLANE0 + 11) return 0;
    // Lights 8 to 31 also have no row, but here the error is recorded, through the lighting
    // group's own error pointer.
    if (cap >= glenum::LIGHT0 + 8 && cap <= glenum::LIGHT0 + 31) {
        Lighting().m_poErrors->Record(glenum::INVALID_ENUM);
        return 0;
    }
    if (cap == 0x8A80) return FragShader().m_ucEnabled;
    // This value lies inside the range of IsClientArray, so it must be answered before the next
    // test, which would pass it to the vertex arrays.
    if (cap == 0x8077) return 0;  // GL_INDEX_ARRAY
    // The two single values lie outside the range of IsClientArray but are also answered by the
    // vertex-array state.
    if (IsClientArray(cap) || cap == 0x8457 || cap == 0x845E) return VertexArrays().IsEnabled(cap);
    // The ignored imaging values read as disabled, except 0x8012, which goes on to the
    // INVALID_ENUM below.
    if (IsIgnoredImaging(cap) && cap != 0x8012) return 0;
    m_oErrorRecord.Record(glenum::INVALID_ENUM);
    return 0;
}

namespace {

// The enable record's bytes read and restored by one pass unrolled at
// compile time: every row's reader and setter is a constant, so each byte
// is a direct load (and, on a restore, a compare) instead of a call
// through the table.
template <MUINT32 I>
MUINT8 ReadEnableByte(GLApiExec& e) {
    // The unit comes from the layout and not from the active unit, so a record covers all four
    // units whichever one is active.
    constexpr auto pfnGet = kCapabilities[kEnableRows[I].row].get;
    return pfnGet(e, kEnableRows[I].unit);
}

// Calls the setter directly and bypasses NoteCapabilityChange, so a restore leaves no journal
// entries. The current value is read just before the compare, so it includes whatever the setters
// of earlier bytes have done.
template <MUINT32 I>
void RestoreEnableByte(GLApiExec& e, MUINT8 ucSaved) {
    constexpr auto pfnGet = kCapabilities[kEnableRows[I].row].get;
    constexpr auto pfnSet = kCapabilities[kEnableRows[I].row].set;
    if (pfnGet(e, kEnableRows[I].unit) != ucSaved) pfnSet(e, kEnableRows[I].unit, ucSaved);
}

// Read into a record of the caller's frame: stores into the stack entry
// could alias the state the next reads go through, so each read would load
// the context's pointers again.
template <MUINT32... I>
EnableRecord ReadEnableRecord(GLApiExec& e, std::integer_sequence<MUINT32, I...>) {
    // The comma fold below fills the bytes from left to right. Because the layout has exactly
    // kEnableRecordBytes entries, no byte of the record is left unset.
    EnableRecord oRecord;
    ((oRecord.bytes[I] = ReadEnableByte<I>(e)), ...);
    return oRecord;
}

// The fold runs in index order, so the setters are called in the order of MakeEnableRecordLayout.
template <MUINT32... I>
void RestoreEnableRecord(GLApiExec& e, const EnableRecord& oRecord, std::integer_sequence<MUINT32, I...>) {
    (RestoreEnableByte<I>(e, oRecord.bytes[I]), ...);
}

// The records compared eight bytes at a time in line (the library's compare
// is a call whose set-up outweighs 101 bytes).
bool SameEnableRecord(const EnableRecord& oA, const EnableRecord& oB) {
    MUINT64 uiDiffer = 0;
    // 101 / 8 gives 12 whole words, which cover bytes 0 to 95; the second loop takes the remaining
    // five, 96 to 100.
    constexpr MUINT32 kWords = kEnableRecordBytes / 8;
    for (MUINT32 i = 0; i < kWords; ++i) {
        MUINT64 a, b;
        // Copying through memcpy keeps the eight-byte load valid for a byte array of any
        // alignment, which a cast to a MUINT64 pointer would not.
        memcpy(&a, oA.bytes + 8 * i, 8);
        memcpy(&b, oB.bytes + 8 * i, 8);
        // Differences are gathered with OR and tested once at the end, so the loop has no early
        // exit: a single differing bit anywhere leaves the result non-zero.
        uiDiffer |= a ^ b;
    }
    for (MUINT32 i = 8 * kWords; i < kEnableRecordBytes; ++i) uiDiffer |= oA.bytes[i] ^ oB.bytes[i];
    return uiDiffer == 0;
}

}  // namespace

void GLApiExec::PushEnableBits() {
    // A full stack drops the push silently. This depth counts only pushes that include the enable
    // bits, so it can be lower than the depth of the server attribute stack.
    if (m_uiEnableDepth >= kAttribStackDepth) return;
    m_poEnableRecords[m_uiEnableDepth++] =
        ReadEnableRecord(*this, std::make_integer_sequence<MUINT32, kEnableRecordBytes>{});
}

void GLApiExec::PopEnableBits() {
    if (m_uiEnableDepth == 0) return;
    // The reference points at the entry just released. It stays valid through the restore, because
    // entries are overwritten only by a later PushEnableBits.
    const EnableRecord& oRecord = m_poEnableRecords[--m_uiEnableDepth];
    // Only what differs goes through its setter, in the record's order;
    // glPopAttrib marks the areas of all. When nothing differs no setter
    // would run, which one read of the whole record tells.
    const EnableRecord oNow = ReadEnableRecord(*this, std::make_integer_sequence<MUINT32, kEnableRecordBytes>{});
    if (SameEnableRecord(oNow, oRecord)) return;
    RestoreEnableRecord(*this, oRecord, std::make_integer_sequence<MUINT32, kEnableRecordBytes>{});
}
