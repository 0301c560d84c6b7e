/*
 * Calls two factories and hands each result to the engine's setter for that stage.
 */
#include "testbed/shaderunit/BoardUnits.h"

#include "testbed/board/SimEngine.h"
#include "testbed/shaderunit/BoardUnit.h"

namespace wordsim {

void AttachBoardUnits(tb::SimEngine& engine) {
    engine.SetShaderUnit(BoardUnit());
    engine.SetPixelShaderUnit(BoardPixelUnit());
}

}  // namespace wordsim
