// A lit quad through the GL entry points on the board's link: kept in a unit
// of its own, since the GL side's state records share names with the render
// core's.
#pragma once

#include "core/runtime/MTypes.h"

class GLCoreLink;
class GLDmaBuffer;
class GlDeviceRecord;

namespace tb {

struct StateRoadHooks {
    void* user = nullptr;
    // The context current: its device record on the core link (null when it
    // has none). False ends the road.
    bool (*bound)(void* user, GlDeviceRecord* record) = nullptr;
    // After draw n (1 the first lit quad, 2 the identical one, 3 the one
    // after light 0's diffuse colour changed): the device's setter calls the
    // draw made, of them the lighting ones. False ends the road.
    bool (*drawn)(void* user, MUINT32 n, GlDeviceRecord* record, MUINT32 calls, MUINT32 lightingCalls) = nullptr;
};

// Brings the GL side up with a headless OS layer over the core link, makes a
// context current, draws a quad lit by light 0 with a front material under a
// translated model view and a scaling projection through a vertex buffer
// over the three DMA buffers, three times (see the hooks).
bool DrawLitQuadsThroughGL(GLCoreLink* poLink, GLDmaBuffer* poVertices, GLDmaBuffer* poMirror, GLDmaBuffer* poList,
                           const StateRoadHooks& roHooks);

}  // namespace tb
