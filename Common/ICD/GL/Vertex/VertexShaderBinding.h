// The vertex shaders of a render context: the hardware vertex shader of a
// vertex-program cache entry (a vertex declaration by its cache id) is made
// in the render context the first time the entry is bound, and the binding
// of an entry, or of none, makes its shader current and sets the render
// context's edge-flag switch (HwStateShadow::BindVertexShader). Entry n is
// the render context's shader 2n - 1: only an odd handle declares its
// elements. The set of the ids already made lives beside the context's
// device.
#pragma once

#include "Common/ICD/GL/Program/ObjectNameTable.h"
#include "core/runtime/MTypes.h"

// The ids are reserved names of an open-addressing name table, whose memory
// comes from the global allocator and which refuses an entry it has no
// memory for with the table as it was. Id 0 (never a cache entry's number)
// is kept aside, as the table never enters name 0.
class CreatedShaderSet {
public:
    bool Contains(MUINT32 uiId) const { return uiId == 0 ? m_bZero : m_oIds.IsUsed(uiId); }
    // Enters the id; false, and nothing entered, when the set cannot grow
    // for lack of memory (a later bind tries again).
    bool TryInsert(MUINT32 uiId);
    // Takes the id out again (a shader whose creation was refused).
    void Erase(MUINT32 uiId);
    MUINT32 Size() const { return m_oIds.Size() + (m_bZero ? 1 : 0); }

private:
    ObjectNameTable m_oIds;
    bool m_bZero = false;
};
