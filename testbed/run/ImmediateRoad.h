// Immediate mode through the GL entry points into a vertex buffer: kept in a
// unit of its own, since the GL side's state records share names with the
// render core's.
#pragma once

#include "testbed/run/ForwardingDevice.h"

class GLDmaBuffer;
class VertexBufferDevice;

namespace tb {

struct ImmediateRoadCounts {
    MUINT32 vertices = 0;  // glVertex calls made
    MUINT32 lists = 0;     // lists the device received
    MUINT32 ranges = 0;    // their ranges: one hardware draw each
    MUINT32 strides = 0;   // vertex sizes the buffer took
    BypassCounts bypass;   // the draws that left the vertex buffer out
    // The context's buffer set: bytes and placement of its vertex, index and
    // command buffers, its mirrors, and whether the context's first command
    // view shows the command buffer.
    MUINT32 setBytes[3] = {}, setPlacements[3] = {};
    MUINT32 setMirrors = 0;
    bool commandView = false;
};

// Brings the GL side up with a headless OS layer (the board's link stays the
// core link), makes a context current, attaches a vertex buffer over the
// three DMA buffers and the device to its hardware path and draws through
// the entry points: a coloured fan, a strip long enough to wrap, a line loop
// whose layout widens inside the primitive, then a strip drawn from arrays
// (client memory, a buffer object, 16-bit indices); glFinish sends the last
// list.
bool DrawImmediateThroughGL(VertexBufferDevice* poDevice, GLDmaBuffer* poVertices, GLDmaBuffer* poMirror,
                            GLDmaBuffer* poList, GLDmaBuffer* poIndices, ImmediateRoadCounts* poCounts);

}  // namespace tb
