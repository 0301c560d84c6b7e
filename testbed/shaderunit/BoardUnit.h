// The word simulator as the simulated board's shader unit: a pass's
// sub-program run from its words alone, its constants and inputs answered
// by the board.
#pragma once

#include "testbed/board/Sim3dPath.h"

namespace wordsim {

// A shader unit for tb::SimEngine::SetShaderUnit. It runs one element: a
// word taking a derivative (secondary operations 136 and 137) stops it.
tb::Sim3dShaderUnit BoardUnit();

// The pixel stage of the same unit, for tb::SimEngine::SetPixelShaderUnit,
// in its four-channel mode (Environment::pixelLane): every register holds
// two lanes of two channels, and the words run once for each lane, their
// two slots the lane's two channels. A constant register's two words are
// the two channels of a lane, in both lanes. The target's pixel under the
// fragment, when the pass gives it, fills registers 24 (its red and green)
// and 26 (its blue and alpha), each in both lanes, before the words run,
// as the hardware fills a program's extra inputs; a comparison into
// destination 64 kills the pixel.
//
// The registers the board's texture units fill before the first word (the
// run's preloaded registers) are given to the words one half of the sample
// to a register, in both lanes: register 4u its x and y, 4u + 2 its z and
// w; a register a link unit fills (Sim3dPixelRun::laned) takes each lane
// as the earlier pass's register held it. A program that reads any other general register before a word of
// it writes one (in word order) is refused with the register named. The
// fragment's position (operand 122, what gl_FragCoord is made of) is its
// pixel centre from the pass (Sim3dPixelRun::position), x and y in both
// lanes.
//
// A program whose run takes a derivative (secondary operations 136 across
// x, 137 across y) runs on the fragment's whole 2x2 quad from then on, the
// neighbours' runs from the pass (Sim3dPixelRun::quad): the difference of
// the source to the neighbour's source of the same derivative, in the same
// lane, the right fragment's minus the left's on the fragment's row and the
// upper one's minus the lower one's on its column. The four run in rounds
// until the sources settle; a quad the pass cannot give, or sources that do
// not settle in 8 rounds, stop the run with the reason.
tb::Sim3dPixelUnit BoardPixelUnit();

}  // namespace wordsim
