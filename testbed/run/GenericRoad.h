// A GLSL program's immediate-mode vertices through the GL entry points into
// a vertex buffer: kept in a unit of its own, since the GL side's state
// records share names with the render core's.
#pragma once

#include "testbed/run/ForwardingDevice.h"

class GLDmaBuffer;
class VertexBufferDevice;

namespace tb {

struct GenericRoadCounts {
    MUINT32 vertexSize = 0;        // bytes of the program's vertex
    MUINT32 vertices = 0;          // generic vertices the device received
    MUINT32 matching = 0;          // of those, vertices whose inputs read back as given
    MUINT32 lists = 0;             // lists the device received
    MUINT32 ranges = 0;            // their ranges: one hardware draw each
    MUINT32 feedbackValues = 0;    // GL_FEEDBACK values of the program-less draw
    MUINT32 hits = 0;              // GL_SELECT hit records
    MUINT32 hardwareVertices = 0;  // vertices the hardware path built back in GL_RENDER
    MUINT32 arrayVertices = 0;     // vertices of the fan drawn again from arrays
    MUINT32 arrayMatching = 0;     // of those, vertices whose inputs read back as given
    BypassCounts bypass;           // the draws that left the vertex buffer out
};

// Brings the GL side up with a headless OS layer, makes a context current,
// links a program reading position, colour and a generic pair, and draws a
// fan through the generic path into a vertex buffer over the DMA buffers,
// then the same fan from client arrays and, from a buffer object in stream
// mode, through 16-bit indices in an element buffer; then GL_FEEDBACK and GL_SELECT through the software path, and back
// in GL_RENDER without the program the hardware path draws a triangle.
bool DrawProgramThroughGL(VertexBufferDevice* poDevice, GLDmaBuffer* poVertices, GLDmaBuffer* poMirror,
                          GLDmaBuffer* poList, GLDmaBuffer* poIndices, GenericRoadCounts* poCounts);

}  // namespace tb
