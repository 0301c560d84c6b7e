// The texture-coordinate transform flag of a texture stage (stage state 24):
// how many coordinates the stage's texture transform produces, with 256 added
// when the last one divides the others (projected coordinates).
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

struct TexCoordUnitState {
    bool enabled = false;     // texturing of the unit
    bool generated[4] = {};   // coordinate generation of s, t, r, q
    bool projected = false;   // the unit's projected-texture flag
    MUINT32 coordinates = 0;  // the layout's coordinate count (0-7)
};

inline constexpr MUINT32 kTransformProjected4 = 260;    // four coordinates, divided by q
inline constexpr MUINT32 kStageTexCoordTransform = 24;  // the stage state the flag is

// The flag of one unit; fProjection is the point group's float right after
// the sprite coordinate origin, which selects 260 over 4 when it is 1.0.
MUINT32 TexCoordTransformFlag(const TexCoordUnitState& oUnit, GLfloat fProjection);

// Units 0-3 in order: the flag of each unit that differs from its shadow (or
// every unit when shadowing is off) is stored there and handed to emit.
template <class Emit>
void UpdateTexCoordCounts(const TexCoordUnitState (&aoUnits)[4], GLfloat fProjection, bool bShadowing,
                          MUINT32 (&auiShadow)[4], Emit&& emit) {
    for (MUINT32 k = 0; k < 4; ++k) {
        const MUINT32 v = TexCoordTransformFlag(aoUnits[k], fProjection);
        if (bShadowing && v == auiShadow[k]) continue;
        auiShadow[k] = v;
        emit(k, v);
    }
}
