// The generic road rig: a GLSL program current on the simulated board, the
// generic vertex path building into a vertex buffer whose lists the device
// double reads back from the vertex DMA memory as they are handed over.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "gl_immediate/ImmediateSupport.h"
#include "gl_vertex/BoardVertexLink.h"
#include "core/runtime/GlobalAllocator.h"
#include "tests/rs_e2e/RoadFixture.h"

#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "Common/ICD/GL/Vertex/GenericVertexPath.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"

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
class CapturingLinkDevice final : public VertexBufferDevice {
public:
    explicit CapturingLinkDevice(VertexBufferDevice* poInner) : inner(*poInner) {}
    void SubmitPrimitiveList(MUINT32 uiOffset, MUINT32 uiMirror, const MUINT32* puiList) override {
        const MUINT8* data = dma->Start() + uiOffset;
        for (const MUINT32* r = puiList; r[0] != kListTerminator; r += 2 + 2 * r[1]) {
            codes.push_back(r[0]);
            for (MUINT32 i = 0; i < r[1]; ++i) {
                const size_t first = vertices.size();
                for (MUINT32 k = r[2 + 2 * i]; k < r[3 + 2 * i]; ++k)
                    vertices.emplace_back(data + size_t(k) * stride, data + size_t(k + 1) * stride);
                ranges.push_back({r[0], first, vertices.size()});
            }
        }
        inner.SubmitPrimitiveList(uiOffset, uiMirror, puiList);
    }
    RsDrawObject* FindResource(MUINT32 uiHandle) override { return inner.FindResource(uiHandle); }
    bool SubmissionFailed() override { return inner.SubmissionFailed(); }
    GLfloat LineWidth() override { return 1.0f; }
    GLenum DrawBuffer0() override { return 0x405; }
    void NoteFrontBufferRendered() override {}
    void SetVertexStride(MUINT32 uiStride) override {
        stride = uiStride;
        inner.SetVertexStride(uiStride);
    }

    VertexBufferDevice& inner;
    GLDmaBuffer* dma = nullptr;
    MUINT32 stride = 0;
    std::vector<std::vector<MUINT8>> vertices;
    std::vector<MUINT32> codes;
    // Each listed range: its primitive code and its vertices' indices in vertices.
    struct Range {
        MUINT32 code;
        size_t first, end;
    };
    std::vector<Range> ranges;
};

class GenericRoad : public rsroad::Road {
protected:
    void Finish() override {
        if (path != nullptr) path->AttachVertexBuffer(nullptr);
        if (glUp) E::glUseProgram(0);
        context.reset();
        if (glUp) {
            BindCurrentContext(&DefaultCurrentRecord);
            ExtensionRegistry::DestroyInstance();
            DeleteContextKeys();
            WGLPixelFormatMgr::Instance().Reset();
        }
        delete buffer;
        buffer = nullptr;
        device.reset();
        board.reset();
        WGLICDLink::Instance() = WGLICDLink();
    }
    // The board and its link, the GL side with one context current, the
    // program current and the generic path building into the vertex buffer.
    void Start(const char* pszVertex) {
        board = std::make_unique<BoardVertexLink>(services, memory);
        ASSERT_TRUE(board->Start());
        gltest::AddPixelFormats();
        WGLICDLink::Instance().m_oPrimaryCaps = gltest::FullCaps();
        WGLICDLink::Instance().SetDevice(&gltest::TestLink());
        WGLICDLink::Instance().allAdaptersNonPowerOfTwo = 1;
        glUp = true;
        ASSERT_TRUE(BringUpDispatch(gltest::FullCaps(), 1, 1));
        ASSERT_TRUE(ShBuildBuiltInTables() && ShStartup());
        context = std::make_unique<gltest::TestContext>();
        ASSERT_TRUE(context->MakeCurrent());
        path = context->Device()->GetGenericVertexPath();

        device = std::make_unique<CapturingLinkDevice>(board->Device());
        device->dma = &board->vertices;
        buffer = new VertexBuffer(device.get(), &board->vertices, &board->mirror, &board->list);
        ASSERT_TRUE(buffer->IsUsable());
        buffer->AttachContext(context->Get());
        path->AttachVertexBuffer(buffer);

        const GLuint p = E::glCreateProgram();
        for (auto [eType, psz] : {std::pair{kVertexShader, pszVertex}, std::pair{kFragmentShader, kFragment}}) {
            const GLuint s = E::glCreateShader(eType);
            E::glShaderSource(s, 1, &psz, nullptr);
            E::glCompileShader(s);
            E::glAttachShader(p, s);
        }
        E::glBindAttribLocation(p, 4, "a");
        E::glLinkProgram(p);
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

    std::unique_ptr<BoardVertexLink> board;
    std::unique_ptr<CapturingLinkDevice> device;
    VertexBuffer* buffer = nullptr;
    std::unique_ptr<gltest::TestContext> context;
    GenericVertexPath* path = nullptr;
    GLSLProgramObject* program = nullptr;
    bool glUp = false;
};

}  // namespace genericroad
