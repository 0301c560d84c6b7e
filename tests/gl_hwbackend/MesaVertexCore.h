// The render core's half of the fixed-function vertex road: a pipeline made
// from the render context the GL side left, prepared and updated for a
// draw, whose fixed-function vertex program the interpreter runs over the
// scene's vertices with the constants the draw-time update computed, and
// the code generator's sub-programs of it the word simulator runs beside
// the interpreter. Kept
// apart from the GL side's headers, whose records share names with the
// render core's.
#pragma once

#include <string>

#include "tests/gl_hwbackend/MesaVertexScene.h"

class GlDeviceRecord;

namespace mesavertex {

// The six vertices of the scene as the program gives them: window position
// through the viewport constants, the colour the rasteriser takes (under
// two-sided lighting the second colour pair on a triangle counter-clockwise
// in the board's coordinates), texture set 0 and the clamped fog factor.
// False with the reason when a step fails.
bool RunCoreProgram(GlDeviceRecord* poRecord, Result* poOut, std::string* pWhy);

}  // namespace mesavertex
