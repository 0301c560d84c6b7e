// The word simulator as the simulated board's shader unit: a pass's
// sub-program run from its words alone, its constants and inputs answered
// by the board.
#pragma once

#include "testbed/board/Sim3dPath.h"

namespace wordsim {

// A shader unit for tb::SimEngine::SetShaderUnit.
tb::Sim3dShaderUnit BoardUnit();

// The pixel stage of the same unit, for tb::SimEngine::SetPixelShaderUnit.
// Every operand of the pixel stage holds four channels, two in each lane,
// where the word simulator holds one value a lane: the words run twice,
// once on the first channel of each lane and once on the second, which
// gives the stage's result for words that keep the channels of a lane
// apart (moves, adds and multiply-adds of whole lanes, as the
// fixed-function colour programs are). A constant register's two words
// are the two channels of a lane.
//
// The registers the board's texture units fill before the first word (the
// run's preloaded registers, all four channels) are given to the words as
// written; a program that reads any other general register before a word of
// it writes one (in word order) is refused with the register named. Nor
// does it give the fragment's position (gl_FragCoord): a program that
// reads it is refused.
tb::Sim3dPixelUnit BoardPixelUnit();

}  // namespace wordsim
