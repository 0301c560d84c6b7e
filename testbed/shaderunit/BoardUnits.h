// The board's shader units attached to a simulated board's engine: every
// board a test, a stand-in process or a vendor library brings up draws with
// the same units, so a 3D draw on any of them is carried out or refused
// with its reason, never recorded undrawn for want of a unit. Kept apart
// from the board's headers, so that code built with the X server's headers
// includes it.
#pragma once

namespace tb {
class SimEngine;
}

namespace wordsim {

// Gives the engine's 3D path the word simulator for the vertex passes'
// sub-programs and the pixel stage for the pixel passes'. The engine's
// pixel unit (the render core's program quads) is left as it is: turned
// on, a quad it cannot run stops the engine, which a board serving an X
// server or an application must not do; off, such a quad is reported and
// stepped over.
void AttachBoardUnits(tb::SimEngine& engine);

}  // namespace wordsim
