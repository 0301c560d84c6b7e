// The GL side's link on the simulated board: a board with its services, the
// render-core device of the link over them and the link device that makes
// GL surfaces as board surfaces, installed into the process's link for the
// lifetime of the object. Kept apart from the GL side's headers, whose state
// records share names with the render core's.
#pragma once

#include <memory>

class BoardGL {
public:
    BoardGL();
    ~BoardGL();
    BoardGL(const BoardGL&) = delete;
    BoardGL& operator=(const BoardGL&) = delete;

    // Board, core device and link device up and installed, the link
    // initialised; false when a step fails.
    bool Start();

private:
    struct State;
    std::unique_ptr<State> m;
};
