// The vertex shaders of a render context: the hardware vertex shader of a
// vertex-program cache entry (a vertex declaration by its cache id) is made
// in the render context the first time the entry is bound, and the binding
// of an entry, or of none, makes its shader current and sets the render
// context's edge-flag switch (HwStateShadow::BindVertexShader). The set of
// the ids already made lives beside the context's device.
#pragma once

#include <boost/unordered_set.hpp>

#include <functional>

#include "core/runtime/GlobalStdAllocator.h"
#include "core/runtime/MTypes.h"

class CreatedShaderSet {
public:
    bool Contains(MUINT32 uiId) const { return m_oIds.find(uiId) != m_oIds.end(); }
    // Enters the id; false, and nothing entered, when the set cannot grow
    // for lack of memory (a later bind tries again).
    bool TryInsert(MUINT32 uiId);
    MUINT32 Size() const { return static_cast<MUINT32>(m_oIds.size()); }

private:
    boost::unordered_set<MUINT32, boost::hash<MUINT32>, std::equal_to<MUINT32>, GlobalStdAllocator<MUINT32>> m_oIds;
};
