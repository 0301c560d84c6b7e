// glPushAttrib and glPopAttrib, glPushClientAttrib and glPopClientAttrib:
// each mask bit saves and restores its group through the group's own save
// stack, in one fixed order for both directions.
#include <iterator>
#include <utility>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"

namespace {

constexpr MUINT32 kNoCounter = ~0u;

// One mask bit: its group's save and restore, the areas its restore marks
// and the change counter it counts.
struct AttribBitRow {
    GLbitfield bit;
    void (*save)(GLApiExec&);
    void (*restore)(GLApiExec&);
    MUINT32 areas;
    MUINT32 counter;
};

template <auto Group>
constexpr void SaveGroup(GLApiExec& e) {
    (e.*Group)().Save();
}
template <auto Group>
constexpr void RestoreGroup(GLApiExec& e) {
    (e.*Group)().Restore();
}
template <auto Group>
constexpr void RestoreAttributes(GLApiExec& e) {
    (e.*Group)().RestoreAttributes();
}
constexpr MUINT32 Count(ChangeCounter e) { return static_cast<MUINT32>(e); }

using E = GLApiExec;
// In the order of the GL bit names, for saving and restoring alike.
constexpr AttribBitRow kAttribBits[] = {
    {0x200, SaveGroup<&E::Accum>, RestoreGroup<&E::Accum>, 0, kNoCounter},
    {0x4000, SaveGroup<&E::DrawBuffer>, RestoreAttributes<&E::DrawBuffer>, kDirtyColorBuffer, kNoCounter},
    {0x1, [](E& e) { e.m_poAttribSink->m_oCurrent.Push(); }, [](E& e) { e.m_poAttribSink->m_oCurrent.Pop(); }, 0,
     kNoCounter},
    {0x100, SaveGroup<&E::Depth>, RestoreGroup<&E::Depth>, kDirtyDepth, kNoCounter},
    {0x2000, [](E& e) { e.PushEnableBits(); }, [](E& e) { e.PopEnableBits(); },
     kDirtyTransform | kDirtyLighting | kDirtyPolygon | kDirtyFog | kDirtyLine | kDirtyPoint | kDirtyScissor |
         kDirtyStencil | kDirtyDepth | kDirtyColorBuffer | kDirtyTexture | kDirtyPrograms,
     kNoCounter},
    {0x10000, SaveGroup<&E::Evaluator>, RestoreGroup<&E::Evaluator>, 0, kNoCounter},
    {0x80, SaveGroup<&E::Fog>, RestoreGroup<&E::Fog>, kDirtyFog, Count(ChangeCounter::Fog)},
    {0x8000, SaveGroup<&E::Hint>, RestoreGroup<&E::Hint>, 0, kNoCounter},
    {0x40, SaveGroup<&E::Lighting>, RestoreAttributes<&E::Lighting>, kDirtyLighting, Count(ChangeCounter::Lighting)},
    {0x4, SaveGroup<&E::Line>, RestoreGroup<&E::Line>, kDirtyLine, kNoCounter},
    {0x20000, SaveGroup<&E::ListBase>, RestoreGroup<&E::ListBase>, 0, kNoCounter},
    {0x20, [](E& e) { e.PixelMode().Push(); }, [](E& e) { e.PixelMode().Pop(); }, 0, kNoCounter},
    {0x2, SaveGroup<&E::Point>, RestoreGroup<&E::Point>, kDirtyPoint, Count(ChangeCounter::Point)},
    {0x8, SaveGroup<&E::Polygon>, RestoreGroup<&E::Polygon>, kDirtyPolygon, kNoCounter},
    {0x10, SaveGroup<&E::Stipple>, RestoreAttributes<&E::Stipple>, kDirtyStipple, kNoCounter},
    {0x80000, SaveGroup<&E::Scissor>, RestoreGroup<&E::Scissor>, kDirtyScissor, kNoCounter},
    {0x400, SaveGroup<&E::Stencil>, RestoreGroup<&E::Stencil>, kDirtyStencil, kNoCounter},
    {0x40000,
     [](E& e) {
         for (MUINT32 u = 0; u < kTextureUnitCount; ++u) e.Texture().RefreshParameters(u);
         e.Texture().Save();
     },
     RestoreAttributes<&E::Texture>, kDirtyTexture, Count(ChangeCounter::Texture)},
    {0x1000, SaveGroup<&E::Transform>, RestoreAttributes<&E::Transform>, kDirtyTransform,
     Count(ChangeCounter::Transform)},
    {0x800, SaveGroup<&E::Viewport>, RestoreGroup<&E::Viewport>, kDirtyViewport, Count(ChangeCounter::Viewport)},
    {0x20000000, SaveGroup<&E::Multisample>, RestoreGroup<&E::Multisample>, kDirtyMultisample, kNoCounter},
};
static_assert(std::size(kAttribBits) == 21, "21 attribute groups");

}  // namespace

namespace {

// The rows walked by one pass unrolled at compile time: each row's save and
// restore is a constant, so the groups' copies are called directly (and the
// small ones inlined) instead of through the table.
template <MUINT32 I>
void SaveRow(GLApiExec& e, GLbitfield uiMask) {
    constexpr auto pfnSave = kAttribBits[I].save;
    if (uiMask & kAttribBits[I].bit) pfnSave(e);
}

template <MUINT32 I>
void RestoreRow(GLApiExec& e, GLbitfield uiMask) {
    constexpr auto pfnRestore = kAttribBits[I].restore;
    if (!(uiMask & kAttribBits[I].bit)) return;
    pfnRestore(e);
    if constexpr (kAttribBits[I].counter != kNoCounter)
        e.CountChange(static_cast<ChangeCounter>(kAttribBits[I].counter));
}

template <MUINT32... I>
void SaveRows(GLApiExec& e, GLbitfield uiMask, std::integer_sequence<MUINT32, I...>) {
    (SaveRow<I>(e, uiMask), ...);
}

template <MUINT32... I>
void RestoreRows(GLApiExec& e, GLbitfield uiMask, std::integer_sequence<MUINT32, I...>) {
    (RestoreRow<I>(e, uiMask), ...);
}

constexpr auto kAttribRowSequence = std::make_integer_sequence<MUINT32, std::size(kAttribBits)>{};

}  // namespace

void GLApiExec::glPushAttrib(GLbitfield mask) {
    if (!ServerStack().Push(mask)) return;
    SaveRows(*this, mask, kAttribRowSequence);
}

void GLApiExec::glPopAttrib() {
    const GLbitfield uiMask = ServerStack().Pop();
    if (uiMask == 0) return;
    RestoreRows(*this, uiMask, kAttribRowSequence);
    MUINT32 uiAreas = 0;
    for (const AttribBitRow& oRow : kAttribBits)
        if (uiMask & oRow.bit) uiAreas |= oRow.areas;
    // Not the journal: after a pop every capability change counts until the next validation.
    Mark(uiAreas);
}

void GLApiExec::glPushClientAttrib(GLbitfield mask) {
    if (!ClientStack().Push(mask)) return;
    if (mask & 0x2) VertexArrays().Push();
    if (mask & 0x1) PixelStore().Push();
}

void GLApiExec::glPopClientAttrib() {
    const GLbitfield uiMask = ClientStack().Pop();
    if (uiMask == 0) return;
    if (uiMask & 0x2) VertexArrays().Pop();
    if (uiMask & 0x1) PixelStore().Pop();
    Mark(0);
}
