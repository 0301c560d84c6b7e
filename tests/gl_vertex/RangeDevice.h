// A vertex buffer's device for the software path's output: it records the
// range draws handed to it (primitive code, first and end vertex, base
// offset) and the vertex stride; the vertices themselves are read from the
// buffer the test gave the path. Lists are dropped, and the drawing
// context's questions are answered as for a back-buffered context with
// one-pixel lines.
#pragma once

#include <ostream>
#include <vector>

#include "Common/ICD/GL/Vertex/VertexBuffer.h"

namespace vertexrig {

struct RangeDevice final : public VertexBufferDevice {
    struct Range {
        MUINT32 code, first, end, base;
        bool operator==(const Range&) const = default;
        friend std::ostream& operator<<(std::ostream& o, const Range& r) {
            return o << "{code " << r.code << ", " << r.first << " to " << r.end << ", base " << r.base << "}";
        }
    };
    void SubmitPrimitiveList(MUINT32, MUINT32, const MUINT32*) override {}
    RsDrawObject* FindResource(MUINT32) override { return nullptr; }
    bool SubmissionFailed() override { return false; }
    GLfloat LineWidth() override { return 1.0f; }
    GLenum DrawBuffer0() override { return 0x405; }  // GL_BACK
    void NoteFrontBufferRendered() override {}
    void SetPrimitiveCode(MUINT32 uiCode) override { code = uiCode; }
    void DrawVertexRange(MUINT32 uiFirst, MUINT32 uiEnd, MUINT32 uiBase) override {
        ranges.push_back({code, uiFirst, uiEnd, uiBase});
    }
    void SetVertexStride(MUINT32 uiStride) override { stride = uiStride; }

    MUINT32 code = 255, stride = 0;
    std::vector<Range> ranges;
};

}  // namespace vertexrig
