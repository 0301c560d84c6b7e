// What a render context of the render core holds, read for the GL back
// end's tests: kept apart from the GL side's headers, whose records share
// names with the render core's.
#pragma once

#include "core/runtime/MTypes.h"

class GLCoreLink;
class GlDeviceRecord;
class RsContext;

namespace hwtest {

struct CoreLightView {
    MUINT32 type = 0;  // 0 when the render context holds no light at the index
    bool active = false;
    float diffuse[4] = {}, ambient[4] = {}, specular[4] = {}, position[4] = {};
};
struct CoreMaterialView {
    float diffuse[4] = {}, ambient[4] = {}, emissive[4] = {};
    float power = 0;
};

// The device record's main and auxiliary render contexts (nullptr without a record).
RsContext* CoreMain(GlDeviceRecord* poRecord);
RsContext* CoreAux(GlDeviceRecord* poRecord);
CoreLightView CoreLight(const RsContext* poContext, MUINT32 uiIndex);
// Face 1 front, 2 back.
CoreMaterialView CoreMaterial(const RsContext* poContext, MUINT32 uiFace);
// A transform by the render context's type number; false when it has none.
bool CoreTransform(const RsContext* poContext, MUINT32 uiType, float* pfOut16);
MUINT32 CoreRenderState(const RsContext* poContext, MUINT32 n);
// The last draw of client vertices on a render context: its primitive type,
// the vertex stride in bytes and the first four vertices of ten floats each
// ({x, y, z, w, r, g, b, a, s, t} in the pixel quad's layout). False when
// stream 0 holds no client data.
struct CoreQuadView {
    MUINT32 primitiveType = 0;
    MUINT32 stride = 0;
    float vertices[4][10] = {};
};
bool CoreClientQuad(const RsContext* poContext, CoreQuadView* poView);
MUINT32 CoreExtendedState(const RsContext* poContext, MUINT32 n);
// The surface bound as render target n and as depth buffer (null: none;
// both null for a render context not initialised yet), and the resource of
// a surface handle in the link's surface map.
const void* CoreRenderTarget(const RsContext* poContext, MUINT32 n);
const void* CoreDepthSurface(const RsContext* poContext);
const void* CoreSurfaceOfHandle(GLCoreLink* poLink, MUINT32 uiHandle);
// The link's unlock of a surface's first image (level 0, face 0); its status (0 done).
MUINT32 CoreUnlockFirstImage(GLCoreLink* poLink, MUINT32 uiHandle);
// The render context current on the link.
const RsContext* CoreCurrentOfLink(const GLCoreLink* poLink);
// Binding a render context on the render core marks its draw set-up as
// wholly changed: the mark cleared, and whether a bind has set it since.
void CoreClearBindMark(RsContext* poContext);
bool CoreBoundSinceMark(const RsContext* poContext);
// Pixel stage constant i of the render context (four floats); false when it has none.
bool CoreStageConstant(const RsContext* poContext, MUINT32 i, float* pfOut4);
// The fixed-fragment program the render context holds: its stage count and
// its key; false when it holds none.
bool CoreFixedFragment(const RsContext* poContext, MUINT32* puiStages, MUINT32* puiKey);
// The clear value (a texture's colour key) and its marker of the surface
// the link keeps under a handle; false when there is none.
bool CoreSurfaceClearValue(MUINT32 uiHandle, MUINT32* puiValue, MUINT32* puiMarker);
// Whether pixel stage n of the render context samples the surface the link keeps under the handle.
bool CoreStageSamples(const RsContext* poContext, MUINT32 n, MUINT32 uiHandle);
// Whether vertex sampler n of the render context samples the surface the link keeps under the handle.
bool CoreVertexStageSamples(const RsContext* poContext, MUINT32 n, MUINT32 uiHandle);
// The sample records of the pixel programs of the link's current pipeline:
// the unit each reads and its coordinate count, up to uiMax; the number found.
struct CoreSampleView {
    MUINT32 unit = 0, coordinates = 0;
};
MUINT32 CorePixelSamples(const GLCoreLink* poLink, CoreSampleView* poOut, MUINT32 uiMax);

}  // namespace hwtest
