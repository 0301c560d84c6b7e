// The driver's GL half of the fixed-function vertex road: the GL side up
// headless over the simulated board's link, a context current on a 64 x 48
// window, each scene drawn through the driver's entry points so that the GL
// back end leaves its state in the render context of the device record.
// Kept apart from the render core's headers and from Mesa's.
#pragma once

#include <memory>

#include "tests/gl_hwbackend/MesaVertexScene.h"

class GlDeviceRecord;

namespace mesavertex {

class DriverGL {
public:
    DriverGL();
    ~DriverGL();
    DriverGL(const DriverGL&) = delete;
    DriverGL& operator=(const DriverGL&) = delete;

    // The board, the GL side and a current context; false when a step fails.
    bool Start();
    // Draws the scene on a fresh context; its device record, or null.
    GlDeviceRecord* Draw(Scene s);
    // The GL error of the last scene.
    unsigned Error();

private:
    struct State;
    std::unique_ptr<State> m;
};

}  // namespace mesavertex
