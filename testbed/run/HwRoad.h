// A textured, lit quad and the pixel commands through the GL entry points on
// the board's link: kept in a unit of its own, since the GL side's state
// records share names with the render core's.
#pragma once

#include "core/runtime/MTypes.h"

class GLCoreLink;
class GLDmaBuffer;
class GlDeviceRecord;
class IGLCoreLink;
class RsContext;

namespace tb {

class GLRoadLink;

// What the GL side set up for the quad, for the board's half to find in the
// render context and the command stream.
struct HwRoadQuad {
    MUINT32 textureHandle = 0;           // the texture's storage on the link
    MUINT32 filters[3] = {};             // minification, mip, magnification codes of the texture
    MUINT32 wraps[2] = {};               // s and t
    MUINT32 vertices = 0, matching = 0;  // quad vertices listed, and of them read back as given
    MUINT32 setterCalls = 0;
};

struct HwRoadHooks {
    void* user = nullptr;
    // The context current: its device record on the core link. False ends the road.
    bool (*bound)(void* user, GlDeviceRecord* record) = nullptr;
    // After draw n (1 the quad, 2 the identical one): what it set up and sent. False ends the road.
    bool (*drawn)(void* user, MUINT32 n, GlDeviceRecord* record, const HwRoadQuad& quad) = nullptr;
};

// Brings the GL side up over the core link with the link device that makes
// GL surfaces as board surfaces, makes
// a context current, draws a quad lit by light 0 with a material and a
// mipmapped GL_RGBA8 texture in GL_MODULATE twice through a vertex buffer
// over the three DMA buffers (see the hooks), then runs glReadPixels,
// glCopyPixels and glDrawPixels on the window, checking what they leave in
// board memory. Prints what it finds; false when a check fails.
bool DrawTexturedQuadThroughGL(GLCoreLink* poLink, IGLCoreLink* poDevice, GLDmaBuffer* poVertices,
                               GLDmaBuffer* poMirror, GLDmaBuffer* poList, const HwRoadHooks& roHooks);

// ---- The board's half of the roads that draw the quad ---------------------------

// The `bound` hook: the context's device record bound to the road's target.
bool BindQuadTarget(void* user, GlDeviceRecord* record);
// A road's GL half, given the link device that makes GL surfaces as board
// surfaces and the road's DMA buffers.
using QuadRoadHalf = bool (*)(void* user, GLCoreLink* link, IGLCoreLink* device, GLRoadLink& road);
// Runs the half on the link's road for the core's render context.
bool RunQuadRoad(GLCoreLink& link, RsContext& context, void* user, QuadRoadHalf half);
// The board address of level 0 of the texture the link keeps under a handle; 0 when none.
MUINT32 TextureAddress(GLCoreLink& link, MUINT32 uiHandle);
// The record's main render context holds the quad's state: the texture on
// stage 0 with its filters and wraps, the fragment program multiplying it by
// the primary colour, light 0 with the material, and the transforms.
// Printed; false when any differs.
bool CheckQuadState(GLCoreLink& link, GlDeviceRecord* record, const HwRoadQuad& quad);

}  // namespace tb
