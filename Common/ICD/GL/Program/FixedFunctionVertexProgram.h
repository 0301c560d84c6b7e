// The fixed-function vertex stage written as an assembly vertex program, for
// the draws the hardware vertex path cannot carry: its vertex format holds
// texture coordinate sets 0 to 3 only, while a fragment program may read
// all eight. The program is made for the state it is given (which sets the
// fragment stage reads, each set's coordinate generation, the fog
// coordinate's source, normalisation or rescaling, the enabled lights and
// their kinds, whether each has a cone, the light model, colour material,
// point-size attenuation); the values (matrices, planes, light and
// material colours, positions, attenuations, point sizes) are bound state
// and follow the context without a new program.
#pragma once

#include "core/runtime/TextBuffer.h"
#include "core/runtime/MTypes.h"

class GLApiExec;

namespace ffvertex {
constexpr MUINT32 kTexCoordSets = 8;
// The sets past the hardware vertex format's first four.
constexpr MUINT32 kSetsPastTheHardwareFormat = 0xF0;

// Whether the program writes the point size (point-size attenuation is
// on), and whether it gives back faces colours of their own (two-sided
// lighting): the set-up is to take them then. Under the fixed-function
// stage GL_VERTEX_PROGRAM_POINT_SIZE and GL_VERTEX_PROGRAM_TWO_SIDE have no
// effect.
bool WritesPointSize(GLApiExec& roExec);
bool LightsBackFaces(GLApiExec& roExec);

// The program's text for the sets of uiSets (bit k: set k, sets 0-7) under
// the context's state; false when there is no memory for it.
bool BuildText(GLApiExec& roExec, MUINT32 uiSets, TextBuffer& roText);
}  // namespace ffvertex
