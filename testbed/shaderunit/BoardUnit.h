// The word simulator as the simulated board's shader unit: a pass's
// sub-program run from its words alone, its constants and inputs answered
// by the board.
#pragma once

#include "testbed/board/Sim3dPath.h"

namespace wordsim {

// A shader unit for tb::SimEngine::SetShaderUnit.
tb::Sim3dShaderUnit BoardUnit();

}  // namespace wordsim
