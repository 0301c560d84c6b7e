// The back end's textured, lit quad and a glDrawPixels in a tracked display
// list, called through the GL entry points on the board's link: kept in a
// unit of its own, since the GL side's state records share names with the
// render core's.
#pragma once

#include "testbed/run/HwRoad.h"

namespace tb {

// What a list holds after a call.
struct ListRoadState {
    MUINT32 nodes = 0;          // nodes walked, block links left out
    MUINT32 batches = 0;        // geometry batch nodes
    MUINT32 batchVertices = 0;  // vertices of the first batch
    bool videoMemory = false;   // the first batch is marked for a list buffer
    MUINT32 bufferHandle = 0;   // its list buffer's handle (0: none)
    MUINT32 listDraws = 0;      // list buffers the call drew from
    HwRoadQuad quad;            // the texture and what the call sent
    // The DrawPixels node's cache record and the surface the pixel engine
    // keeps in it (null: none), of the image's texels those read back from
    // that surface as given, and the scratch tiles the call converted into.
    void* pixelRecord = nullptr;
    const void* pixelSurface = nullptr;
    MUINT32 pixelSurfaceHandle = 0;
    MUINT32 pixelTexels = 0;
    MUINT32 scratchConversions = 0;
};

// The texels of the list's glDrawPixels image.
inline constexpr MUINT32 kListImageTexels = 3 * 2;

struct ListRoadHooks {
    void* user = nullptr;
    // The context current: its device record on the core link. False ends the road.
    bool (*bound)(void* user, GlDeviceRecord* record) = nullptr;
    // The quad drawn at once, before the list: what it set up and sent. False ends the road.
    bool (*immediate)(void* user, GlDeviceRecord* record, const HwRoadQuad& quad) = nullptr;
    // After call n (1 the first glCallList, which rebuilds the list; 2 the
    // second, which makes the batch's list buffer and draws from it; 3 the
    // third, drawing from it again). False ends the road.
    bool (*called)(void* user, MUINT32 n, GlDeviceRecord* record, const ListRoadState& state) = nullptr;
};

// On the back end's rig (the quad's scene set), draws the quad at once,
// then compiles glWindowPos2i and a 3 x 2 glDrawPixels with texturing off,
// and the quad with it on, into a list under the tracking option that
// keeps batches in video memory, and calls it three times (see the hooks).
bool CallTexturedQuadListThroughGL(GLCoreLink* poLink, IGLCoreLink* poDevice, GLDmaBuffer* poVertices,
                                   GLDmaBuffer* poMirror, GLDmaBuffer* poList, const ListRoadHooks& roHooks);

}  // namespace tb
