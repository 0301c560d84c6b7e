// The generic road rig: a GLSL program current on the simulated board, the
// generic vertex path building into a vertex buffer whose lists the device
// double reads back from the vertex DMA memory as they are handed over.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "gl_immediate/ImmediateSupport.h"
#include "gl_vertex/BoardRoad.h"
#include "gl_vertex/BoardVertexLink.h"
#include "gl_vertex/RigLinkDevice.h"
#include "gl_vertex/StreamFetchModel.h"
#include "core/runtime/GlobalAllocator.h"
#include "tests/rs_e2e/RoadFixture.h"

#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "Common/ICD/GL/Vertex/GenericVertexPath.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "testbed/gl/GlslProgramLink.h"

namespace genericroad {

using rsroad::Mode;
namespace E = GLEntry;
using Quad = std::array<GLfloat, 4>;

constexpr GLenum kVertexShader = 0x8B31, kFragmentShader = 0x8B30;
constexpr GLenum kPoints = 0, kTriangles = 4;

constexpr char kPositionOnly[] = "void main() { gl_Position = gl_Vertex; }";
constexpr char kPositionColourGeneric[] =
    "attribute vec2 a;\n"
    "void main() { gl_Position = gl_Vertex + gl_Color + vec4(a, 0.0, 0.0); }";
constexpr char kFragment[] = "void main() { gl_FragColor = vec4(1.0); }";

// The link's device, keeping the bytes of every listed vertex as the DMA
// memory holds them when the list is handed over.
class CapturingLinkDevice final : public vertexrig::RigLinkDevice {
public:
    using RigLinkDevice::RigLinkDevice;
    void SubmitPrimitiveList(MUINT32 uiOffset, MUINT32 uiMirror, const MUINT32* puiList) override {
        const MUINT8* data = dma->Start() + uiOffset;
        for (const MUINT32* r = puiList; r[0] != kListTerminator; r += 2 + 2 * r[1]) {
            codes.push_back(r[0]);
            for (MUINT32 i = 0; i < r[1]; ++i) {
                const size_t first = vertices.size();
                for (MUINT32 k = r[2 + 2 * i]; k < r[3 + 2 * i]; ++k) {
                    vertices.emplace_back(data + size_t(k) * stride, data + size_t(k + 1) * stride);
                    fetched.push_back(false);
                }
                ranges.push_back({r[0], first, vertices.size()});
            }
        }
        m_oInner.SubmitPrimitiveList(uiOffset, uiMirror, puiList);
    }
    void SetVertexStride(MUINT32 uiStride) override {
        stride = uiStride;
        m_oInner.SetVertexStride(uiStride);
    }

    // Stream draws: each vertex fetched through the elements of the vertex
    // shader current in the render context from the bound streams' buffers,
    // kept as position, colour and generic input quadruples (kFetched).
    void SetStream(const StreamDescriptor& d) override {
        streams[d.stream] = d;
        m_oInner.SetStream(d);
    }
    void RangeDrawn(const std::vector<MUINT32>& idx) override { Fetch(code, idx); }
    void SubmitDraw(MUINT32 uiCount, MUINT32 uiCode, MUINT32 uiHandle, MUINT32 uiSize, MUINT32 uiOffset,
                    MUINT32 bFromBufferObject) override {
        const std::vector<MUINT8> bytes =
            bFromBufferObject ? board->ReadBuffer(uiHandle) : std::vector<MUINT8>(indexDma->Start(), indexDma->End());
        std::vector<MUINT32> idx;
        for (MUINT32 i = 0; i < uiCount && uiOffset + size_t(i + 1) * uiSize <= bytes.size(); ++i) {
            MUINT32 v = 0;
            std::memcpy(&v, bytes.data() + uiOffset + size_t(i) * uiSize, uiSize);
            idx.push_back(v);
        }
        Fetch(uiCode, idx);
        m_oInner.SubmitDraw(uiCount, uiCode, uiHandle, uiSize, uiOffset, bFromBufferObject);
    }
    void Fetch(MUINT32 uiCode, const std::vector<MUINT32>& idx) {
        streamDraws += 1;
        const std::vector<MUINT64> elements = BoardVertexLink::ShaderElements(shaderContext);
        std::map<MUINT32, std::vector<MUINT8>> data;
        for (const auto& [n, d] : streams)
            if (d.handle != 0 && !data.count(d.handle)) data[d.handle] = board->ReadBuffer(d.handle);
        const size_t first = vertices.size();
        for (MUINT32 i : idx) {
            codes.push_back(uiCode);
            Quad q[3] = {{0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}};
            for (MUINT64 packed : elements) {
                const streammodel::Element e = streammodel::Unpack(packed);
                const int k = e.usage == 0 ? 0 : e.usage == 10 && e.index == 0 ? 1 : e.usage == 15 ? 2 : -1;
                const auto s = streams.find(e.stream);
                if (k < 0 || s == streams.end()) continue;
                const StreamDescriptor& d = s->second;
                const MUINT64 at = d.offset + e.offset + (d.stride == kStreamUnset ? 0 : MUINT64(i) * d.stride);
                streammodel::Quad f;
                if (!streammodel::FetchElement(e.type, data[d.handle], at, &f, true))
                    fetchFailures += 1;
                else
                    q[k] = {f[0], f[1], f[2], f[3]};
            }
            std::vector<MUINT8> v(sizeof q);
            std::memcpy(v.data(), q, sizeof q);
            vertices.push_back(v);
            fetched.push_back(true);
        }
        ranges.push_back({uiCode, first, vertices.size()});
    }

    GLDmaBuffer* dma = nullptr;
    GLDmaBuffer* indexDma = nullptr;
    BoardVertexLink* board = nullptr;
    RsContext* shaderContext = nullptr;
    MUINT32 stride = 0, streamDraws = 0, fetchFailures = 0;
    std::map<MUINT32, StreamDescriptor> streams;
    std::vector<std::vector<MUINT8>> vertices;
    std::vector<bool> fetched;  // the vertex came from a stream draw
    std::vector<MUINT32> codes;
    // Each listed range or stream draw: its primitive code and its vertices' indices in vertices.
    struct Range {
        MUINT32 code;
        size_t first, end;
    };
    std::vector<Range> ranges;
};
// The layout of a fetched vertex: position, colour and generic quadruples.
inline const VertexInputElement kFetched[3] = {{0, 0, 3, 0, 0, 0}, {0, 16, 3, 0, 10, 0}, {0, 32, 3, 0, 15, 0}};

class GenericRoad : public vertexrig::BoardRoad<CapturingLinkDevice, GenericVertexPath> {
protected:
    void BeforeContextEnds() override {
        if (glUp) E::glUseProgram(0);
    }
    // The board and its link, the GL side with one context current, the
    // program current and the generic path building into the vertex buffer.
    void Start(const char* pszVertex) {
        StartDispatch();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(ShBuildBuiltInTables() && ShStartup());
        MakeContext();
        if (HasFatalFailure()) return;
        path = context->Device()->GetGenericVertexPath();

        MakeDevice();
        AttachBuffer();
        if (HasFatalFailure()) return;

        const GLuint p = tb::gl::LinkedProgram({{kVertexShader, pszVertex}, {kFragmentShader, kFragment}}, {{4, "a"}});
        E::glUseProgram(p);
        ASSERT_EQ(E::glGetError(), 0u);
        program = context->Exec().GlslProgram().CurrentProgram();
        ASSERT_NE(program, nullptr);
        // The path selection's choice while a program supplies the vertex stage.
        context->Get()->m_oSelection.m_uiModeBits = kModeBitGeneric;
        VertexPath::ApplyRenderModeBits(&context->Get()->m_oSelection);
    }
    // The input element of a usage in the program's vertex.
    const VertexInputElement& Input(MUINT8 ucUsage) {
        for (const VertexInputElement& e : program->Declaration())
            if (e.usage == ucUsage) return e;
        ADD_FAILURE() << "no input of usage " << int(ucUsage);
        return program->Declaration().front();
    }
    static std::vector<GLfloat> Floats(const std::vector<MUINT8>& v, MUINT32 uiOffset, MUINT32 n) {
        std::vector<GLfloat> f(n);
        std::memcpy(f.data(), v.data() + uiOffset, 4 * n);
        return f;
    }

    GLSLProgramObject* program = nullptr;
};

}  // namespace genericroad
