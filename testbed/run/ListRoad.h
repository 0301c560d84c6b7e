// A tracked display list called through the GL entry points on the board's
// link: kept in a unit of its own, since the GL side's state records share
// names with the render core's.
#pragma once

#include "core/runtime/MTypes.h"

class GLCoreLink;
class GLDmaBuffer;
class GlDeviceRecord;

namespace tb {

// What a list holds after a call.
struct ListRoadState {
    MUINT32 nodes = 0;           // nodes walked, block links left out
    MUINT32 batches = 0;         // geometry batch nodes
    MUINT32 batchVertices = 0;   // vertices of the first batch
    bool videoMemory = false;    // the first batch is marked for a list buffer
    MUINT32 bufferHandle = 0;    // its list buffer's handle (0: none)
    MUINT32 setterCalls = 0;     // the device's state setter calls the call made
    MUINT32 listDraws = 0;       // list buffers the call drew from
};

struct ListRoadHooks {
    void* user = nullptr;
    // The context current: its device record on the core link (null when it
    // has none). False ends the road.
    bool (*bound)(void* user, GlDeviceRecord* record) = nullptr;
    // After call n (1 the first glCallList, which rebuilds the list; 2 the
    // second, which makes the batch's list buffer and draws from it; 3 the
    // third, drawing from it again). False ends the road.
    bool (*called)(void* user, MUINT32 n, GlDeviceRecord* record, const ListRoadState& state) = nullptr;
};

// Brings the GL side up with a headless OS layer over the core link, makes a
// context current with a vertex buffer over the three DMA buffers, compiles
// a list of state commands and a triangle under the tracking option that
// keeps batches in video memory, and calls it three times (see the hooks).
bool CallTrackedListThroughGL(GLCoreLink* poLink, GLDmaBuffer* poVertices, GLDmaBuffer* poMirror, GLDmaBuffer* poList,
                              const ListRoadHooks& roHooks);

}  // namespace tb
