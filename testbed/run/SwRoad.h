// The software vertex path through the GL entry points on the board's link:
// kept in a unit of its own, since the GL side's state records share names
// with the render core's.
#pragma once

#include <array>
#include <vector>

#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "core/runtime/MTypes.h"

class GLCoreLink;
class GLDmaBuffer;
class GlDeviceRecord;

namespace tb {

// The device the road's software path draws its processed vertices
// through: stream 0 bound to the vertex DMA buffer at the path's vertex
// size before each draw, then the device record's range draws; it keeps
// every range it was handed.
class SwRoadDevice final : public VertexBufferDevice {
public:
    SwRoadDevice(GLCoreLink* poLink, GlDeviceRecord* poRecord, const GLDmaBuffer* poVertices)
        : m_oInner(poLink, poRecord), m_poLink(poLink), m_poRecord(poRecord), m_poVertices(poVertices) {
        m_oInner.SetVertexSource(poVertices, 0);
    }
    void SubmitPrimitiveList(MUINT32 a, MUINT32 b, const MUINT32* c) override { m_oInner.SubmitPrimitiveList(a, b, c); }
    RsDrawObject* FindResource(MUINT32 uiHandle) override { return m_oInner.FindResource(uiHandle); }
    bool SubmissionFailed() override { return m_oInner.SubmissionFailed(); }
    GLfloat LineWidth() override { return m_oInner.LineWidth(); }
    GLenum DrawBuffer0() override { return m_oInner.DrawBuffer0(); }
    void NoteFrontBufferRendered() override { m_oInner.NoteFrontBufferRendered(); }
    void SetVertexStride(MUINT32 uiStride) override {
        stride = uiStride;
        m_oInner.SetVertexStride(uiStride);
    }
    void PrepareDraw() override;
    void SetPrimitiveCode(MUINT32 uiCode) override {
        code = uiCode;
        m_oInner.SetPrimitiveCode(uiCode);
    }
    void DrawVertexRange(MUINT32 uiFirst, MUINT32 uiEnd, MUINT32 uiBase) override {
        ranges.push_back({code, uiFirst, uiEnd, uiBase, stride});
        m_oInner.DrawVertexRange(uiFirst, uiEnd, uiBase);
    }

    struct Range {
        MUINT32 code, first, end, base, stride;
    };
    std::vector<Range> ranges;
    MUINT32 code = 255, stride = 0;
    bool streamBound = true;

private:
    LinkVertexBufferDevice m_oInner;
    GLCoreLink* m_poLink;
    GlDeviceRecord* m_poRecord;
    const GLDmaBuffer* m_poVertices;
};

struct SwRoadHooks {
    void* user = nullptr;
    // The context current: its device record on the core link. False ends the road.
    bool (*bound)(void* user, GlDeviceRecord* record) = nullptr;
    // The scene drawn: the range draws of the command buffer read back from
    // board memory ({first, last vertex}). False ends the road.
    bool (*submitted)(void* user, std::vector<std::array<MUINT32, 2>>* ranges) = nullptr;
};

// Brings the GL side up with a headless OS layer over the core link, makes
// a context current with the software path drawing into the vertex DMA
// buffer through the context's device record, and draws a scene in
// GL_RENDER: polygons by facing in line and fill mode, one cut by a user
// plane, wide stippled lines, all flat shaded. The processed vertices, read
// back from the DMA memory, are compared with the scene's feedback; then
// its feedback and selection, a raster position and the fragment-operation
// states the render context holds. Prints what it finds; false when a
// check fails.
bool DrawSoftwareSceneThroughGL(GLCoreLink* poLink, GLDmaBuffer* poVertices, const SwRoadHooks& roHooks);

}  // namespace tb
