// The GL side of the board roads that draw the textured, lit quad: the GL
// side brought up over the core link with the link device that makes GL
// surfaces as board surfaces, a context current with its vertex buffer over
// the three DMA buffers, the quad's scene and the quad itself. Kept apart
// from the board's half: the GL side's state records share names with the
// render core's.
#pragma once

#include "testbed/run/ForwardingDevice.h"
#include "testbed/run/HwRoad.h"

class GLContext;
class GlDeviceAggregate;

namespace tb {

// Passes every call on to the board's device; reads each listed vertex's
// position back from the DMA memory and counts those that are the quad's.
class CheckingDevice final : public ForwardingDevice {
public:
    CheckingDevice(VertexBufferDevice* poInner, const GLDmaBuffer* poDma) : ForwardingDevice(poInner), m_poDma(poDma) {}
    void SubmitPrimitiveList(MUINT32 uiOffset, MUINT32 uiMirror, const MUINT32* puiList) override;
    void SetVertexStride(MUINT32 uiStride) override {
        m_uiStride = uiStride;
        ForwardingDevice::SetVertexStride(uiStride);
    }
    MUINT32 vertices = 0, matching = 0;

private:
    const GLDmaBuffer* m_poDma;
    MUINT32 m_uiStride = 0;
};

// The context current on the board, for a road's body.
struct BoardGLRig {
    static constexpr MINT32 kWidth = 64, kHeight = 48;
    GLContext* context = nullptr;
    GlDeviceAggregate* device = nullptr;
    GlDeviceRecord* record = nullptr;
    CheckingDevice* checking = nullptr;

    // The counters a description of the quad's draw starts from.
    struct Mark {
        MUINT32 calls = 0, vertices = 0, matching = 0;
    };
    Mark Now() const;
    // The quad's texture as the context holds it, and what went to the
    // device since the mark.
    HwRoadQuad Describe(const Mark& roFrom) const;
};

using BoardGLBody = bool (*)(void* user, BoardGLRig& roRig);

// Brings the GL side up over the core link with the link device, makes a
// context current (`bound` sees its device record; false ends the road)
// with a vertex buffer over the three DMA buffers, sets the quad's scene
// (light 0, a material, the transforms and a mipmapped GL_RGBA8 texture in
// GL_MODULATE) and runs the body; everything goes back afterwards.
bool RunOnBoardGL(GLCoreLink* poLink, IGLCoreLink* poDevice, GLDmaBuffer* poVertices, GLDmaBuffer* poMirror,
                  GLDmaBuffer* poList, void* pvUser, bool (*bound)(void* user, GlDeviceRecord* record),
                  BoardGLBody body);

// The quad's commands: glBegin(GL_QUADS), a normal, then a texture
// coordinate and a vertex at each corner, glEnd.
void QuadCommands();
// The quad drawn at once, its commands sent to the device record.
void DrawQuad(BoardGLRig& roRig);

}  // namespace tb
