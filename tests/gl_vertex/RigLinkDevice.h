// The base of the vertex road rigs' devices in front of the link's device:
// every call goes on to the board's device, while the questions about the
// drawing context are answered as for a back-buffered context with one-pixel
// lines, whatever the link's own context says. A rig overrides the calls it
// records and hands them on through the inner device.
#pragma once

#include "testbed/run/ForwardingDevice.h"

namespace vertexrig {

class RigLinkDevice : public tb::ForwardingDevice {
public:
    using ForwardingDevice::ForwardingDevice;
    GLfloat LineWidth() override { return 1.0f; }
    GLenum DrawBuffer0() override { return 0x405; }  // GL_BACK
    void NoteFrontBufferRendered() override {}
};

}  // namespace vertexrig
