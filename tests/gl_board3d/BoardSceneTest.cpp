// GL scenes on the simulated board: drawn through the GL entry points into
// the board's render target, carried out by the board's 3D path from what
// the driver handed the hardware.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/HwBackEnd/HwStateShadow.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/Program/VertexProgramCache.h"
#include "Common/ICD/GL/Vertex/GenericVertexPath.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "gl_context/ContextTestSupport.h"
#include "gl_pixelengine/BoardContextTest.h"
#include "testbed/glboard/BoardGL.h"
#include "testbed/board/Sim3dAssembly.h"
#include "testbed/board/Sim3dOutput.h"
#include "testbed/board/Sim3dPath.h"
#include "testbed/board/Sim3dPixelPass.h"
#include "testbed/board/Sim3dRaster.h"
#include "testbed/board/Sim3dTarget.h"
#include "testbed/render/StreamDecoder.h"
#include "testbed/shaderunit/WordSimulator.h"
#include "tests/OSMesaContext.h"
#include "tests/RationedAllocator.h"
#include "testbed/shaderunit/BoardUnit.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

constexpr GLenum kTriangles = 4, kTriangleStrip = 5;

class BoardScene : public BoardContextTest {
protected:
    void SetUp() override {
        StartContext(tb::kFormatDoubleD24S8, 64, 64);
        if (HasFatalFailure()) return;
        ASSERT_NE(Device()->CoreRecord(), nullptr) << "the device reaches the board's render core";
    }

    // Runs fnDraw with the hardware vertex path building its vertices in a
    // vertex buffer over DMA memory, whose draws reach the board's render
    // target through the device record; the command buffer is submitted.
    template <class F>
    void DrawBuffered(F fnDraw, DmaDraw o = {}) {
        DrawThroughDmaBuffer(o, fnDraw, [&] {
            tb::render::StreamDecoder d;
            ASSERT_TRUE(m_oBoard.SubmitAndDecode(&d)) << d.Error();
            m_oListing = d.Listing();
            m_uiDrawPackets = static_cast<MUINT32>(d.Draws().size());
            m_oDecoded = d;
        });
    }

    // Draws a triangle strip over the whole viewport through the DMA vertex
    // buffer into the framebuffer the test bound (the board's own target is
    // not bound), in pColour when one is given, else in the current colour.
    void DrawViewportStrip(const GLfloat* pColour = nullptr) {
        DrawBuffered(
            [pColour] {
                if (pColour != nullptr) E::glColor4f(pColour[0], pColour[1], pColour[2], pColour[3]);
                E::glBegin(kTriangleStrip);
                E::glVertex2f(-1, -1), E::glVertex2f(1, -1), E::glVertex2f(-1, 1), E::glVertex2f(1, 1);
                E::glEnd();
            },
            {.bindTarget = false});
    }
    // Binds a new framebuffer object whose colour image is a new 16 x 8
    // texture of internal format eInternal (one level, nearest) and sets the
    // viewport to it, for a test of a float target: *puiFramebuffer and
    // *puiTexture name them for DeleteFloatTarget.
    void BindFloatTarget(GLenum eInternal, GLuint* puiFramebuffer, GLuint* puiTexture) {
        E::glGenTextures(1, puiTexture);
        E::glBindTexture(kTexture2d, *puiTexture);
        E::glTexImage2D(kTexture2d, 0, GLint(eInternal), 16, 8, 0, kRgba, kFloat, nullptr);
        E::glTexParameteri(kTexture2d, 0x2801, 0x2600);  // GL_TEXTURE_MIN_FILTER, GL_NEAREST
        E::glGenFramebuffersEXT(1, puiFramebuffer);
        E::glBindFramebufferEXT(kFramebuffer, *puiFramebuffer);
        E::glFramebufferTexture2DEXT(kFramebuffer, 0x8CE0, kTexture2d, *puiTexture, 0);
        ASSERT_EQ(E::glCheckFramebufferStatusEXT(kFramebuffer), 0x8CD5u);
        E::glViewport(0, 0, 16, 8);
    }
    // The float target's 16 x 8 pixels read back as floats, with no GL error.
    std::vector<GLfloat> ReadFloatTarget() {
        std::vector<GLfloat> got(16 * 8 * 4, 9.0f);
        E::glReadPixels(0, 0, 16, 8, kRgba, kFloat, got.data());
        EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
        return got;
    }
    void DeleteFloatTarget(GLuint uiFramebuffer, GLuint uiTexture) {
        E::glBindFramebufferEXT(kFramebuffer, 0);
        E::glDeleteFramebuffersEXT(1, &uiFramebuffer);
        E::glDeleteTextures(1, &uiTexture);
    }
    static constexpr GLenum kFramebuffer = 0x8D40, kTexture2d = 0x0DE1, kRgba = 0x1908, kFloat = 0x1406;

    // A GLSL triangle whose fragment shader reads a varying that the vertex
    // shader writes, drawn through the DMA vertex buffer.
    void DrawVaryingTriangle() {
        UseProgram(
            "varying vec2 place;\n"
            "void main() { place = gl_Vertex.xy; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
            "varying vec2 place;\n"
            "void main() { gl_FragColor = vec4(place * 0.5 + 0.5, 0.0, 1.0); }\n");
        if (HasFatalFailure()) return;
        DrawBuffered([] {
            E::glBegin(kTriangles);
            E::glVertex2f(-0.5f, -0.5f), E::glVertex2f(0.5f, -0.5f), E::glVertex2f(0, 0.5f);
            E::glEnd();
        });
    }

    // The values register `reg` was written with between two byte offsets
    // of the buffer.
    std::vector<MUINT32> Written(std::uint8_t reg, std::uint32_t from, std::uint32_t to) const {
        std::vector<MUINT32> v;
        for (const tb::render::Event& e : m_oDecoded.Writes(reg))
            if (e.kind == tb::render::Event::Write && e.offset >= from && e.offset < to) v.push_back(e.value);
        return v;
    }

    tb::render::StreamDecoder m_oDecoded;
    std::string m_oListing;
    MUINT32 m_uiDrawPackets = 0;
};

// Every draw packet of a GL triangle that reaches the board is carried out
// or recorded with the reason the board could not draw it: none is stepped
// over in silence.
TEST_F(BoardScene, EveryDrawPacketIsDrawnOrRecordedWithItsReason) {
    DrawBuffered([] {
        E::glColor3f(1, 0, 0);
        E::glBegin(kTriangles);
        E::glVertex2f(-0.5f, -0.5f);
        E::glVertex2f(0.5f, -0.5f);
        E::glVertex2f(0, 0.5f);
        E::glEnd();
    });
    if (HasFatalFailure()) return;
    ASSERT_GE(m_uiDrawPackets, 1u) << m_oListing;
    // The pass's vertex streams are named before its draw packet: the
    // vertex program's pass reads one, the vertex buffer.
    const size_t streams = m_oListing.find(" D8="), draw = m_oListing.find("draw 23000001");
    EXPECT_NE(streams, std::string::npos) << m_oListing;
    EXPECT_LT(streams, draw) << m_oListing;
    EXPECT_NE(m_oListing.find(" D8=00000001"), std::string::npos) << m_oListing;
    EXPECT_EQ(m_oBoard.Draws3d(), m_uiDrawPackets) << "the engine met every draw packet of the buffer\n" << m_oListing;
    if (m_oBoard.Undrawn3d() != 0) {
        EXPECT_NE(m_oBoard.Undrawn3dReason().find("draw 23000001"), std::string::npos) << m_oBoard.Undrawn3dReason();
    }
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
}

// A pixel pass whose vertex pass the board could not carry out is refused
// with that reason: the store holds what a draw before left there.
TEST_F(BoardScene, APixelPassAfterARefusedVertexPassIsRefusedToo) {
    const auto triangle = [](float x) {
        E::glBegin(kTriangles);
        E::glColor3f(1, 0, 0), E::glVertex2f(x - 0.5f, -0.5f), E::glVertex2f(x + 0.5f, -0.5f), E::glVertex2f(x, 0.5f);
        E::glEnd();
    };
    DrawBuffered([&] { triangle(0); });
    if (HasFatalFailure()) return;
    ASSERT_EQ(m_oBoard.Undrawn3d(), 0u) << m_oBoard.Undrawn3dReason();
    const std::uint64_t fragments = m_oBoard.FragmentsRun3d();
    m_oBoard.SetShaderUnit([](tb::Sim3dRun& run) {
        run.error = "stopped by the test";
        return false;
    });
    DrawBuffered([&] { triangle(0.25f); });
    if (HasFatalFailure()) return;
    EXPECT_EQ(m_oBoard.Undrawn3d(), m_uiDrawPackets) << "both passes";
    EXPECT_NE(m_oBoard.Undrawn3dReason().find("the vertex pass before it"), std::string::npos)
        << m_oBoard.Undrawn3dReason();
    EXPECT_EQ(m_oBoard.FragmentsRun3d(), fragments) << "no fragment of the store's old vertices";
}

// A fixed-function draw is two passes: the vertex program's writes its
// outputs into planes of the vertex store through its colour targets, and
// the pixel program's reads them back as its vertex streams. The pixel
// program reads the primary colour (GL 2.0 3.8), so its pass names planes
// the vertex pass wrote, each with the bytes of its plane (room for the
// draw's vertices, 16 bytes each, and no further than the next plane).
// The pixel program's pass, the buffer's last draw packet, names at least
// `streams` streams, each a plane the vertex passes before it wrote through
// their colour targets, with the bytes of its plane.
void ExpectPixelPassReadsPlanes(const tb::render::StreamDecoder& d, const std::string& listing, size_t streams) {
    const std::vector<tb::render::DrawPacket>& draws = d.Draws();
    ASSERT_GE(draws.size(), 2u) << listing;
    const std::uint32_t split = draws[draws.size() - 2].offset, end = draws.back().offset;
    const auto written = [&](std::uint8_t reg, std::uint32_t from, std::uint32_t to) {
        std::vector<MUINT32> v;
        for (const tb::render::Event& e : d.Writes(reg))
            if (e.kind == tb::render::Event::Write && e.offset >= from && e.offset < to) v.push_back(e.value);
        return v;
    };
    std::vector<MUINT32> planes;
    for (std::uint8_t reg : {0xB0, 0xB2, 0xB4, 0xB6})
        for (MUINT32 a : written(reg, 0, split))
            if (a != 0) planes.push_back(a);
    std::sort(planes.begin(), planes.end());
    planes.erase(std::unique(planes.begin(), planes.end()), planes.end());
    const std::vector<MUINT32> at = written(0xD9, split, end), bytes = written(0xDA, split, end);
    ASSERT_GE(at.size(), streams) << listing;
    ASSERT_EQ(bytes.size(), at.size()) << listing;
    for (size_t i = 0; i < at.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(std::binary_search(planes.begin(), planes.end(), at[i])) << listing;
        EXPECT_GE(bytes[i], 3u * 16u) << listing;
        const auto next = std::upper_bound(planes.begin(), planes.end(), at[i]);
        if (next != planes.end()) {
            EXPECT_LE(std::uint64_t{at[i]} + bytes[i], *next) << listing;
        }
    }
}

TEST_F(BoardScene, APixelPassReadsThePlanesTheVertexPassWrote) {
    DrawBuffered([] {
        E::glBegin(kTriangles);
        E::glColor3f(1, 0, 0), E::glVertex2f(-0.5f, -0.5f);
        E::glColor3f(0, 1, 0), E::glVertex2f(0.5f, -0.5f);
        E::glColor3f(0, 0, 1), E::glVertex2f(0, 0.5f);
        E::glEnd();
    });
    if (HasFatalFailure()) return;
    ExpectPixelPassReadsPlanes(m_oDecoded, m_oListing, 1);
}

// A declaration the render core refuses (an element type past its table)
// makes no vertex shader: the bind reports it and binds nothing, so no draw
// goes out with a shader that does not exist; the id stays out of the
// created set, so the next bind tries again, and other entries bind.
TEST_F(BoardScene, AVertexShaderTheRenderCoreRefusesIsNotBound) {
    HwStateShadow& s = *m_poContext->m_poCurrentRecord->hwShadow;
    HwStateTarget& t = Device()->HwState();
    ASSERT_NE(t.Current(), nullptr);
    const auto entry = [](MUINT32 uiNumber, MUINT8 ucType) {
        DeclarationEntry e;
        e.number = uiNumber;
        e.specialElement = 1;
        e.elements[0] = {0, 0, 3, 0, 0, 0};
        e.elements[1] = {0, 16, ucType, 0, 10, 0};
        e.count = 2;
        return e;
    };
    const DeclarationEntry good = entry(901, 3), bad = entry(903, 23);
    ASSERT_TRUE(s.BindVertexShader(&good));
    const MUINT32 uiSet = t.Calls(HwStateTarget::kVertexProgram), uiMode = t.Calls(HwStateTarget::kVertexMode);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(s.BindVertexShader(&bad)) << "bind " << i;
        EXPECT_FALSE(Device()->CreatedShaders().Contains(903));
    }
    EXPECT_EQ(t.Calls(HwStateTarget::kVertexProgram), uiSet) << "the refused shader is never made current";
    EXPECT_EQ(t.Calls(HwStateTarget::kVertexMode), uiMode);
    EXPECT_EQ(s.pendingVertexProgram, 901u) << "the shader bound before stays bound";
    EXPECT_TRUE(s.BindVertexShader(nullptr));
    EXPECT_EQ(s.pendingVertexProgram, 0u);
    EXPECT_TRUE(s.BindVertexShader(&good));
    EXPECT_EQ(s.pendingVertexProgram, 901u);
}

// A draw whose commands need a larger command buffer than the board's
// memory can give (an ARB fragment program of 64 dependent texture reads,
// whose passes are reserved at once) is refused with GL_OUT_OF_MEMORY; the
// writer keeps its buffer, so the next draw, which fits, is drawn.
TEST_F(BoardScene, ADrawNoCommandBufferCanHoldIsRefusedAndTheNextIsDrawn) {
    constexpr GLenum kFragmentProgram = 0x8804, kAscii = 0x8875;
    std::string text = "!!ARBfp1.0\nTEMP t;\nTEX t, fragment.texcoord[0], texture[0], 2D;\n";
    for (int i = 1; i < 64; ++i) text += "TEX t, t, texture[0], 2D;\n";
    text += "MOV result.color, t;\nEND\n";
    GLuint uiTexture = 0, uiProgram = 0;
    static const GLubyte kTexel[4] = {0, 255, 0, 255};
    E::glGenTextures(1, &uiTexture);
    E::glBindTexture(kTexture2d, uiTexture);
    E::glTexImage2D(kTexture2d, 0, 0x1908, 1, 1, 0, 0x1908, 0x1401, kTexel);
    E::glTexParameteri(kTexture2d, 0x2801, 0x2600);  // GL_TEXTURE_MIN_FILTER, GL_NEAREST
    E::glGenProgramsARB(1, &uiProgram);
    E::glBindProgramARB(kFragmentProgram, uiProgram);
    E::glProgramStringARB(kFragmentProgram, kAscii, GLsizei(text.size()), text.c_str());
    ASSERT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    m_oBoard.SetLargestCommandBuffer(0x8000);
    E::glEnable(kFragmentProgram);
    static const GLfloat kRed[4] = {1, 0, 0, 1};
    DrawViewportStrip(kRed);
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0x505u) << "GL_OUT_OF_MEMORY";
    EXPECT_EQ(m_uiDrawPackets, 0u) << m_oListing;

    E::glDisable(kFragmentProgram);
    DrawViewportStrip(kRed);
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    EXPECT_GE(m_uiDrawPackets, 1u) << m_oListing;
    GLubyte got[4] = {};
    E::glReadPixels(32, 32, 1, 1, 0x1908, 0x1401, got);
    EXPECT_EQ(got[0], 255);
    EXPECT_EQ(got[1], 0);
    EXPECT_EQ(got[2], 0);
    m_oBoard.SetLargestCommandBuffer(0);
    E::glDeleteProgramsARB(1, &uiProgram);
    E::glDeleteTextures(1, &uiTexture);
}

// A GLSL array draw whose vertex shader the render core cannot make (every
// allocation refused while the render context makes it) records
// GL_OUT_OF_MEMORY and hands the board nothing: without its vertex pass the
// hardware would read the application's vertices as processed ones. The
// same draw next makes the shader and is drawn, with its vertex passes run.
TEST_F(BoardScene, AGlslDrawWhoseVertexShaderIsRefusedIsDroppedAndTheNextIsDrawn) {
    UseProgram("void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
               "void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n");
    if (HasFatalFailure()) return;
    // The target's watcher hands the creation a refusing allocator and gives
    // the real one back at the next call.
    struct Refusal {
        IAllocator* real = g_poAllocator;
        testalloc::RationedAllocator refusing{g_poAllocator, 0};
        bool armed = false;
        MUINT32 refused = 0;
    } oRefusal;
    HwStateTarget& t = Device()->HwState();
    t.SetTrace(
        [](void* pv, HwStateTarget::Family eFamily, MUINT32) {
            Refusal& r = *static_cast<Refusal*>(pv);
            g_poAllocator = r.real;
            if (eFamily == HwStateTarget::kVertexShaderCreate && r.armed) {
                g_poAllocator = &r.refusing;
                r.refused += 1;
            }
        },
        &oRefusal);
    static const GLfloat kXy[6] = {-0.5f, -0.5f, 0.5f, -0.5f, 0, 0.5f};
    const auto triangle = [&](bool bRefuse) {
        const MUINT32 uiTries = t.Calls(HwStateTarget::kVertexShaderCreate);
        DrawBuffered([&] {
            E::glVertexPointer(2, GL_FLOAT, 0, kXy);
            E::glEnableClientState(GL_VERTEX_ARRAY);
            oRefusal.armed = bRefuse;
            E::glDrawArrays(kTriangles, 0, 3);
            oRefusal.armed = false;
            g_poAllocator = oRefusal.real;
        });
        return t.Calls(HwStateTarget::kVertexShaderCreate) - uiTries;
    };
    EXPECT_EQ(triangle(true), 1u) << "the draw made its layout's shader";
    EXPECT_EQ(oRefusal.refused, 1u);
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0x505u) << "GL_OUT_OF_MEMORY";
    EXPECT_EQ(m_uiDrawPackets, 0u) << m_oListing;
    EXPECT_EQ(m_oBoard.Draws3d(), 0u) << m_oBoard.Undrawn3dReason();
    EXPECT_EQ(triangle(false), 1u) << "made again";
    t.SetTrace(nullptr, nullptr);
    E::glDisableClientState(GL_VERTEX_ARRAY);
    E::glUseProgram(0);
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    ASSERT_GE(m_uiDrawPackets, 1u) << m_oListing;
    EXPECT_EQ(m_oBoard.Undrawn3d(), 0u) << m_oBoard.Undrawn3dReason();
    EXPECT_GE(m_oBoard.VerticesRun3d(), 3u) << m_oListing;
}

// The same for a GLSL program: its fragment shader reads a varying, which
// the vertex shader's program hands to the set's last programs and they
// write out into a plane of the store.
TEST_F(BoardScene, AGlslPixelPassReadsItsVaryingFromAPlaneTheVertexPassWrote) {
    DrawVaryingTriangle();
    E::glUseProgram(0);
    if (HasFatalFailure()) return;
    ExpectPixelPassReadsPlanes(m_oDecoded, m_oListing, 1);
}

// A GLSL draw's vertex set hands the varying its first program computes
// on to the later ones through one board buffer: the first vertex pass's
// colour slot of link mode (format word mode 1 or 3, register format 0, a
// set of n slots) names it, 16 n bytes per vertex, and for every vertex
// one of its link slots holds GL's value of the varying (GL 2.0 2.15.3),
// worked out here; a later vertex pass's unit of coordinate source 3
// names the same buffer.
TEST_F(BoardScene, AGlslVertexSetHandsItsVaryingOnThroughOneLinkBuffer) {
    UseProgram(
        "varying vec2 place;\n"
        "void main() { place = gl_Vertex.xy * 0.5 + vec2(0.25, -0.125); gl_Position = gl_Vertex; }\n",
        "varying vec2 place;\n"
        "void main() { gl_FragColor = vec4(place, 0.0, 1.0); }\n");
    if (HasFatalFailure()) return;
    const float xy[3][2] = {{-0.5f, -0.5f}, {0.5f, -0.25f}, {0.125f, 0.75f}};
    DrawBuffered([&] {
        E::glBegin(kTriangles);
        for (const auto& v : xy) E::glVertex2f(v[0], v[1]);
        E::glEnd();
    });
    E::glUseProgram(0);
    if (HasFatalFailure()) return;
    ASSERT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    const std::vector<tb::render::DrawPacket>& draws = m_oDecoded.Draws();
    ASSERT_GE(draws.size(), 3u) << m_oListing;
    // Every vertex pass ran: the board's reason names a pixel pass.
    ASSERT_GE(m_oBoard.VerticesRun3d(), 3u * (draws.size() - 1)) << m_oBoard.Undrawn3dReason() << m_oListing;
    const std::uint32_t first = draws[0].offset;
    MUINT32 buffer = 0, slots = 0;
    for (std::uint8_t g = 0; g < 4; ++g) {
        const std::vector<MUINT32> a = Written(0xB0 + 2 * g, 0, first), f = Written(0xB1 + 2 * g, 0, first);
        if (a.empty() || f.empty()) continue;
        const MUINT32 mode = (f.back() >> 16) & 3;
        if ((mode == 1 || mode == 3) && (f.back() >> 25) == 0 && (f.back() & 0x7F) != 0)
            buffer = a.back(), slots = f.back() & 0x7F;
    }
    ASSERT_NE(buffer, 0u) << "no colour slot of the first pass names a link buffer\n" << m_oListing;
    // A later pass's unit reads from the same buffer.
    bool read = false;
    for (size_t d = 1; d + 1 < draws.size(); ++d)
        for (const MUINT32 a : Written(0x78, draws[d - 1].offset, draws[d].offset)) read = read || a == buffer;
    EXPECT_TRUE(read) << m_oListing;
    // The first pass's packet names the draw's vertices from its first
    // number on: the records count from that vertex, as the store's planes
    // do (the buffer holds one batch's vertices).
    ASSERT_FALSE(draws[0].data.empty()) << m_oListing;
    std::string seen;
    m_oBoard.WriteAsEngine([&](std::uint8_t* memory, std::uint64_t size, std::uint32_t) {
        ASSERT_LE(std::uint64_t{buffer} + 16ull * slots * 3, size);
        for (MUINT32 v = 0; v < 3; ++v) {
            const float want[2] = {xy[v][0] * 0.5f + 0.25f, xy[v][1] * 0.5f - 0.125f};
            bool found = false;
            for (MUINT32 s = 0; s < slots && !found; ++s) {
                float got[2];
                std::memcpy(got, memory + buffer + 16 * (v * slots + s), sizeof got);
                found = std::abs(got[0] - want[0]) <= 1e-6f && std::abs(got[1] - want[1]) <= 1e-6f;
                char b[48];
                std::snprintf(b, sizeof b, " %u:(%g, %g)", s, got[0], got[1]);
                seen += b;
            }
            EXPECT_TRUE(found) << "vertex " << v << ": no slot holds (" << want[0] << ", " << want[1] << ")";
            seen += "\n";
        }
    });
    if (HasFailure()) ADD_FAILURE() << "the link slots:\n" << seen;
}

// The vertex program's pass names streams whose bytes are the draw's own
// vertices: at each stream's address plus v times its stride, for every
// vertex v its draw packet names, the board finds the application's vertex
// (GL 2.0 2.8, 2.6.1), and the packet names the draw's vertices and no
// more (a padding vertex would add primitives of its own). A vertex buffer
// in board memory is read where it lies; one in system memory, which the
// board cannot address, is handed to it as a copy it can read.
struct FetchCase {
    const char* name;
    bool systemVertices;
    GLenum mode;
    MUINT32 count;
};

class BoardVertexFetch : public BoardScene, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(BoardVertexFetch, TheVertexPassReadsTheApplicationsVerticesAtItsStreams) {
    const FetchCase& c = GetParam();
    const float positions[][2] = {{-0.5f, -0.25f}, {0.75f, -0.5f},  {0.125f, 0.625f},
                                  {-0.375f, 0.5f}, {0.25f, 0.875f}, {-0.625f, -0.875f}};
    ASSERT_LE(c.count, 6u);
    DrawBuffered(
        [&] {
            // A triangle of another mode before the draw: the draw's
            // vertices do not start at the vertex buffer's first.
            E::glBegin(c.mode == kTriangles ? kTriangleStrip : kTriangles);
            E::glVertex2f(0, 0), E::glVertex2f(1, 0), E::glVertex2f(0, 1);
            E::glEnd();
            E::glBegin(c.mode);
            for (MUINT32 v = 0; v < c.count; ++v) E::glVertex2f(positions[v][0], positions[v][1]);
            E::glEnd();
        },
        {.systemVertices = c.systemVertices});
    if (HasFatalFailure()) return;
    // The range draws are the vertex program's pass and the pixel
    // program's for each GL draw: the last but one is the draw's vertex
    // pass, and its streams are the last ones named before it. The buffer
    // decoded is the last one submitted: the first draw lies in it too,
    // unless the draw's room for its patches had the buffer submitted
    // between the two (a system-memory draw's vertices lie in the buffer).
    std::vector<tb::render::DrawPacket> ranges;
    for (const tb::render::DrawPacket& p : m_oDecoded.Draws())
        if (p.data.size() == 2) ranges.push_back(p);
    ASSERT_TRUE(ranges.size() == 4u || (c.systemVertices && ranges.size() == 2u)) << m_oListing;
    const auto draw = ranges.end() - 2;
    std::uint32_t named = 0;
    for (const tb::render::Event& e : m_oDecoded.Writes(0xD8))
        if (e.kind == tb::render::Event::Write && e.offset < draw->offset) named = e.offset;
    const std::vector<MUINT32> at = Written(0xD9, named, draw->offset), bytes = Written(0xDA, named, draw->offset),
                               words = Written(0xDB, named, draw->offset);
    const MUINT32 first = draw->data[0], end = draw->data[1];
    EXPECT_EQ(end - first, c.count) << "the draw's vertices, no more\n" << m_oListing;
    // The position is the stream the vertex program reads as its input 0.
    size_t k = 0;
    while (k < words.size() && ((words[k] >> 16) & 0xFF) != 0) ++k;
    ASSERT_LT(k, words.size()) << m_oListing;
    ASSERT_NE(at[k], 0u) << "a board address\n" << m_oListing;
    const MUINT32 stride = words[k] & 0xFFFF;
    ASSERT_GE(stride, 8u) << m_oListing;
    EXPECT_LE(std::uint64_t{first + c.count} * stride, bytes[k]) << "the vertices lie within the stream\n"
                                                                 << m_oListing;
    if (c.systemVertices) {
        // The copy holds the draw's vertices and the padding to a multiple
        // of 4; what follows it in the command buffer is no vertex data.
        EXPECT_LE(bytes[k], std::uint64_t{first + ((c.count + 3) & ~3u)} * stride) << m_oListing;
    }
    m_oBoard.WriteAsEngine([&](std::uint8_t* memory, std::uint64_t size, std::uint32_t) {
        for (MUINT32 v = 0; v < c.count; ++v) {
            SCOPED_TRACE(v);
            const std::uint64_t a = std::uint64_t{at[k]} + std::uint64_t{first + v} * stride;
            ASSERT_LE(a + 8, size) << m_oListing;
            float xy[2];
            std::memcpy(xy, memory + a, sizeof xy);
            EXPECT_EQ(xy[0], positions[v][0]);
            EXPECT_EQ(xy[1], positions[v][1]);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(VertexBuffer, BoardVertexFetch,
                         ::testing::Values(FetchCase{"BoardMemoryTriangles", false, kTriangles, 6},
                                           FetchCase{"BoardMemoryStrip", false, kTriangleStrip, 5},
                                           FetchCase{"SystemMemoryTriangles", true, kTriangles, 6},
                                           FetchCase{"SystemMemoryStrip", true, kTriangleStrip, 5}),
                         [](const ::testing::TestParamInfo<FetchCase>& i) { return std::string(i.param.name); });

// The board reads each pass's sub-program where registers 0xC2 and 0xC3
// name it, up to the end its marker gives: for a GLSL draw, the words it
// reads for the last pass it met are the words of one of the sub-programs
// the driver generated for the pipeline, all of them and no more.
TEST_F(BoardScene, TheBoardReadsAPassesSubProgramAsTheDriverGeneratedIt) {
    // Without a pixel unit the board records the pass it read, unrun.
    m_oBoard.SetPixelShaderUnit(nullptr);
    DrawVaryingTriangle();
    if (HasFatalFailure()) return;
    std::vector<std::vector<std::uint64_t>> programs;
    ASSERT_TRUE(BoardGL::ProgramWords(Device()->CoreRecord(), &programs));
    E::glUseProgram(0);
    const std::string reason = m_oBoard.Undrawn3dReason();
    unsigned words = 0, at = 0;
    const size_t k = reason.find("a sub-program of ");
    ASSERT_NE(k, std::string::npos) << reason;
    ASSERT_EQ(std::sscanf(reason.c_str() + k, "a sub-program of %u words at 0x%X", &words, &at), 2) << reason;
    std::vector<std::uint64_t> read(words);
    m_oBoard.WriteAsEngine([&](std::uint8_t* memory, std::uint64_t size, std::uint32_t) {
        ASSERT_LE(std::uint64_t{at} + 8ull * words, size);
        std::memcpy(read.data(), memory + at, 8 * size_t{words});
    });
    EXPECT_NE(std::find(programs.begin(), programs.end(), read), programs.end())
        << reason << "\n"
        << programs.size() << " sub-programs generated";
}

// glClear of colour and depth together clears both (GL 2.0 4.2.3): a
// refused depth clear used to skip the colour clear too, without a GL error.
TEST_F(BoardScene, AColourAndDepthClearClearsBoth) {
    constexpr GLenum kRgba = 0x1908, kUbyte = 0x1401, kDepthComponent = 0x1902, kUint = 0x1405;
    E::glClearColor(0, 0, 0, 1);
    E::glClearDepth(1.0);
    E::glClear(0x4000 | 0x0100);
    E::glClearColor(0, 0, 1, 1);
    E::glClearDepth(0.25);
    E::glClear(0x4000 | 0x0100);
    GLubyte aucPixel[4] = {};
    E::glReadPixels(3, 3, 1, 1, kRgba, kUbyte, aucPixel);
    EXPECT_EQ(aucPixel[2], 255) << "blue";
    EXPECT_EQ(aucPixel[0], 0) << "red";
    GLuint uiDepth = 0;
    E::glReadPixels(3, 3, 1, 1, kDepthComponent, kUint, &uiDepth);
    EXPECT_NEAR(double(uiDepth) / 4294967295.0, 0.25, 1e-6);
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
}

}  // namespace
}  // namespace ctxtest

namespace ctxtest {
namespace {

// Every clear obeys the colour write mask on every colour target it
// clears (GL 2.0 4.2.3), the second draw buffer of a framebuffer object as
// much as the first, also when no draw came between the mask and the
// clear; and the colour part of a clear of colour and depth is not lost
// with a depth image that is a texture.
TEST_F(BoardScene, ClearsObeyTheColourMaskOnEveryTargetWithADepthTexture) {
    constexpr GLenum kFramebuffer = 0x8D40, kRenderbuffer = 0x8D41, kAttachment0 = 0x8CE0, kAttachment1 = 0x8CE1;
    constexpr GLenum kRgba = 0x1908, kUbyte = 0x1401;
    GLuint uiFramebuffer = 0, auiColour[2] = {};
    E::glGenFramebuffersEXT(1, &uiFramebuffer);
    E::glGenRenderbuffersEXT(2, auiColour);
    E::glBindFramebufferEXT(kFramebuffer, uiFramebuffer);
    for (int k = 0; k < 2; ++k) {
        E::glBindRenderbufferEXT(kRenderbuffer, auiColour[k]);
        E::glRenderbufferStorageEXT(kRenderbuffer, 0x8058, 16, 8);
        E::glFramebufferRenderbufferEXT(kFramebuffer, kAttachment0 + k, kRenderbuffer, auiColour[k]);
    }
    // A depth texture as the depth image.
    GLuint uiDepth = 0;
    E::glGenTextures(1, &uiDepth);
    E::glBindTexture(0x0DE1, uiDepth);
    E::glTexImage2D(0x0DE1, 0, 0x81A6, 16, 8, 0, 0x1902, 0x1405, nullptr);
    E::glFramebufferTexture2DEXT(kFramebuffer, 0x8D00, 0x0DE1, uiDepth, 0);
    ASSERT_EQ(E::glCheckFramebufferStatusEXT(kFramebuffer), 0x8CD5u);
    const GLenum aeBuffers[2] = {kAttachment0, kAttachment1};
    E::glDrawBuffers(2, aeBuffers);
    E::glClearColor(0, 0, 0, 0);
    E::glClear(0x4000);
    // Red and alpha only, no draw before the clear.
    E::glColorMask(1, 0, 0, 1);
    E::glClearColor(1, 1, 1, 1);
    E::glClear(0x4000 | 0x0100);
    for (int k = 0; k < 2; ++k) {
        E::glReadBuffer(kAttachment0 + k);
        GLubyte auc[4] = {9, 9, 9, 9};
        E::glReadPixels(3, 2, 1, 1, kRgba, kUbyte, auc);
        EXPECT_EQ((std::vector<int>{auc[0], auc[1], auc[2], auc[3]}), (std::vector<int>{255, 0, 0, 255}))
            << "colour target " << k;
    }
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    E::glColorMask(1, 1, 1, 1);
    // The depth clear reaches the depth texture (GL 2.0 4.2.3), read back
    // through the framebuffer and through the texture.
    for (const double dDepth : {0.25, 0.75}) {
        E::glClearDepth(dDepth);
        E::glClear(0x0100);
        GLuint uiRead = 0;
        E::glReadPixels(5, 4, 1, 1, 0x1902, 0x1405, &uiRead);
        EXPECT_NEAR(double(uiRead) / 4294967295.0, dDepth, 1e-6) << "read through the framebuffer";
        EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    }
    E::glBindFramebufferEXT(kFramebuffer, 0);
    std::vector<GLuint> texels(16 * 8, 0);
    E::glGetTexImage(0x0DE1, 0, 0x1902, 0x1405, texels.data());
    EXPECT_NEAR(double(texels[4 * 16 + 5]) / 4294967295.0, 0.75, 1e-6) << "read through the texture";
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    E::glDeleteFramebuffersEXT(1, &uiFramebuffer);
    E::glDeleteRenderbuffersEXT(2, auiColour);
    E::glDeleteTextures(1, &uiDepth);
}

}  // namespace
}  // namespace ctxtest

namespace ctxtest {
namespace {

using Prim = tb::Sim3dAssembly::Primitive;
using PrimKind = tb::Sim3dAssembly::Kind;

// GL's primitives of `count` vertices of a begin mode (GL 2.0 section
// 2.6.1), vertex k being vertex number k, each with its provoking vertex
// (the vertex whose colour flat shading takes); quadrilaterals as the two
// triangles (v0, v1, v3), (v1, v2, v3) of the board's split, which GL
// leaves to the implementation.
std::vector<Prim> GlPrimitives(GLenum mode, std::uint32_t n) {
    std::vector<Prim> out;
    const auto tri = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t p) {
        out.push_back(Prim{PrimKind::Triangle, 3, {a, b, c}, p});
    };
    const auto quad = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        tri(a, b, d, d), tri(b, c, d, d);
    };
    switch (mode) {
    case 0:
        for (std::uint32_t i = 0; i < n; ++i) out.push_back(Prim{PrimKind::Point, 1, {i}, i});
        break;
    case 1:
        for (std::uint32_t i = 0; i + 1 < n; i += 2) out.push_back(Prim{PrimKind::Line, 2, {i, i + 1}, i + 1});
        break;
    case 2:
        // The closing line (n - 1, 0): the vertex path draws a loop as a
        // strip closed by a copy of its first vertex, vertex number n.
        for (std::uint32_t i = 0; i < n; ++i) out.push_back(Prim{PrimKind::Line, 2, {i, i + 1}, i + 1});
        break;
    case 3:
        for (std::uint32_t i = 0; i + 1 < n; ++i) out.push_back(Prim{PrimKind::Line, 2, {i, i + 1}, i + 1});
        break;
    case 4:
        for (std::uint32_t i = 0; i + 2 < n; i += 3) tri(i, i + 1, i + 2, i + 2);
        break;
    case 5:
        for (std::uint32_t i = 0; i + 2 < n; ++i)
            i % 2 == 0 ? tri(i, i + 1, i + 2, i + 2) : tri(i + 1, i, i + 2, i + 2);
        break;
    case 6:
        for (std::uint32_t i = 1; i + 1 < n; ++i) tri(0, i, i + 1, i + 1);
        break;
    case 7:
        for (std::uint32_t i = 0; i + 3 < n; i += 4) quad(i, i + 1, i + 2, i + 3);
        break;
    case 8:
        // Quadrilateral i has the vertices 2i, 2i + 1, 2i + 3, 2i + 2 in order.
        for (std::uint32_t i = 0; 2 * i + 3 < n; ++i) {
            tri(2 * i, 2 * i + 1, 2 * i + 3, 2 * i + 3);
            tri(2 * i + 2, 2 * i, 2 * i + 3, 2 * i + 3);
        }
        break;
    case 9:
        for (std::uint32_t i = 1; i + 1 < n; ++i) tri(0, i, i + 1, 0);
        break;
    default: break;
    }
    return out;
}

struct ModeCase {
    GLenum mode;
    std::uint32_t count;
};

class BoardAssemblyOfGlDraws : public BoardScene, public ::testing::WithParamInterface<ModeCase> {
protected:
    // The primitives the board assembles from the draw packets of the
    // stream that draw the application's vertices (a draw of linked
    // programs repeats them in every pass; each is taken once), each with
    // the primitive class register 0x22 held when it came, a register
    // write between two packets starting anew.
    std::vector<Prim> Assembled(const tb::render::StreamDecoder& d) {
        tb::Sim3dAssembly a;
        std::vector<Prim> out;
        std::uint32_t previous = ~0u;
        tb::render::FetchDrawFilter passes;
        for (const tb::render::DrawPacket& p : passes.Take(d)) {
            std::uint32_t cls = 0;
            for (const tb::render::Event& e : d.Writes(0x22))
                if (e.offset < p.offset) cls = e.value & 15;
            if (previous + 1 != p.packet) a.Break();
            previous = p.packet;
            EXPECT_TRUE(a.Packet(cls, p.header, p.data, 0, 0x7FFFFFFF, nullptr, &out)) << a.Error();
        }
        return out;
    }
};

std::string ShowPrimitives(const std::vector<Prim>& v) {
    std::string s;
    for (const Prim& p : v) {
        s += "(";
        for (std::uint32_t i = 0; i < p.count; ++i) s += (i ? " " : "") + std::to_string(p.v[i]);
        s += " /" + std::to_string(p.provoking) + ") ";
    }
    return s;
}

// A glBegin/glEnd draw of each mode reaches the board as packets from
// which the board assembles GL's primitives of the mode, in GL's order
// and winding, with GL's provoking vertex.
TEST_P(BoardAssemblyOfGlDraws, TheBoardAssemblesGlsPrimitivesFromTheDrawPackets) {
    const ModeCase c = GetParam();
    tb::render::StreamDecoder d;
    DrawThroughDmaBuffer(
        {},
        [&] {
            E::glBegin(c.mode);
            for (std::uint32_t k = 0; k < c.count; ++k) E::glVertex2f(0.1f * k - 0.5f, 0.05f * k * k - 0.5f);
            E::glEnd();
        },
        [&] { ASSERT_TRUE(m_oBoard.SubmitAndDecode(&d)) << d.Error(); });
    if (HasFatalFailure()) return;
    ASSERT_FALSE(d.Draws().empty()) << d.Listing();
    const std::vector<Prim> got = Assembled(d);
    EXPECT_EQ(got, GlPrimitives(c.mode, c.count)) << "mode " << c.mode << ": " << ShowPrimitives(got) << "\n"
                                                  << d.Listing();
}

std::string ModeName(const ::testing::TestParamInfo<ModeCase>& i) {
    static const char* const kNames[] = {"Points",        "Lines",       "LineLoop", "LineStrip", "Triangles",
                                         "TriangleStrip", "TriangleFan", "Quads",    "QuadStrip", "Polygon"};
    return std::string(i.param.mode < 10 ? kNames[i.param.mode] : "Mode") + "Of" + std::to_string(i.param.count);
}

INSTANTIATE_TEST_SUITE_P(Modes, BoardAssemblyOfGlDraws,
                         ::testing::Values(ModeCase{0, 5}, ModeCase{1, 7}, ModeCase{2, 7}, ModeCase{3, 6},
                                           ModeCase{4, 8}, ModeCase{5, 7}, ModeCase{7, 9}, ModeCase{8, 7}),
                         ModeName);

// Triangle fans and polygons: every vertex past the centre once, the
// centre in every triangle, none outside the draw.
INSTANTIATE_TEST_SUITE_P(Fans, BoardAssemblyOfGlDraws,
                         ::testing::Values(ModeCase{6, 7}, ModeCase{6, 4}, ModeCase{9, 6}), ModeName);

}  // namespace
}  // namespace ctxtest
namespace ctxtest {
namespace {

// The interpolator descriptors of a GLSL draw, as the board reads them:
// the words of register 0x23 written after the last write of 0x28 before
// the stream's last draw packet, and the count the set-up stage states in
// bits 8-12 of its write of register 0x22 (the count minus 1).
class BoardInterpolators : public BoardScene {
protected:
    void DrawWithProgram(const char* pszVertex, const char* pszFragment) {
        UseProgram(pszVertex, pszFragment);
        if (HasFatalFailure()) return;
        DrawThroughDmaBuffer(
            {},
            [] {
                E::glBegin(kTriangles);
                E::glVertex2f(-0.5f, -0.5f);
                E::glVertex2f(0.5f, -0.5f);
                E::glVertex2f(0, 0.5f);
                E::glEnd();
            },
            [&] { ASSERT_TRUE(m_oBoard.SubmitAndDecode(&m_oDecoder)) << m_oDecoder.Error(); });
        if (HasFatalFailure()) return;
        ASSERT_FALSE(m_oDecoder.Draws().empty()) << m_oDecoder.Listing();
        const std::uint32_t last = m_oDecoder.Draws().back().offset;
        for (const tb::render::Event& e : m_oDecoder.Events()) {
            if (e.kind != tb::render::Event::Write || e.offset > last) continue;
            if (e.reg == 0x28) m_aoDescriptors.clear();
            if (e.reg == 0x23) m_aoDescriptors.push_back(tb::Sim3dInterpolator::Decode(e.value));
            if (e.reg == 0x22 && (e.value & 0xFF00) != 0) m_iStatedCount = int((e.value >> 8) & 31) + 1;
        }
    }

    tb::render::StreamDecoder m_oDecoder;
    std::vector<tb::Sim3dInterpolator> m_aoDescriptors;
    int m_iStatedCount = -1;
};

// A draw's pixel program gets as many descriptors as the set-up stage
// states in register 0x22: the count is that of the words written, not
// rounded up to a group of four.
TEST_F(BoardInterpolators, TheDescriptorsWrittenAreTheCountTheSetUpStageStates) {
    DrawWithProgram("varying vec4 c; void main() { c = gl_Color; gl_Position = gl_Vertex; }\n",
                    "varying vec4 c; void main() { gl_FragColor = c; }\n");
    if (HasFatalFailure()) return;
    ASSERT_FALSE(m_aoDescriptors.empty()) << m_oDecoder.Listing();
    EXPECT_EQ(int(m_aoDescriptors.size()), m_iStatedCount) << m_oDecoder.Listing();
}

}  // namespace
}  // namespace ctxtest

namespace ctxtest {
namespace {

// Two RGBA pictures compared pixel by pixel: how many pixels differ by more
// than 1 in any channel, the first of them, and how many pixels OSMesa lit.
struct PictureDiff {
    int over1 = 0, lit = 0;
    std::string first;
};
PictureDiff ComparePictures(const std::vector<GLubyte>& got, const std::vector<GLubyte>& want, int side) {
    PictureDiff d;
    for (int i = 0; i < side * side; ++i) {
        int diff = 0;
        for (int c = 0; c < 4; ++c) diff = std::max(diff, std::abs(int(got[4 * i + c]) - int(want[4 * i + c])));
        d.lit += want[4 * i] + want[4 * i + 1] + want[4 * i + 2] != 0;
        if (diff > 1 && d.over1++ == 0) {
            char b[160];
            std::snprintf(b, sizeof b, "first at (%d, %d): board %d %d %d %d, OSMesa %d %d %d %d", i % side, i / side,
                          got[4 * i], got[4 * i + 1], got[4 * i + 2], got[4 * i + 3], want[4 * i], want[4 * i + 1],
                          want[4 * i + 2], want[4 * i + 3]);
            d.first = b;
        }
    }
    return d;
}

// The back half of the board's 3D path in a GL window: a smooth-shaded
// triangle given in window coordinates, rasterised and written by the
// board into colour target 0 as registers 0xB0 and 0xB1 name it for the
// window's draw, is read back with glReadPixels and compared with OSMesa's
// picture of the same triangle pixel by pixel. This pins the target's
// address, tiling, format and row order as the board reads them against
// the driver's own reading of the window; the vertices stand in for those
// the vertex stage would make. A target word that is not the window
// surface's own location word (say the format code in the pitch field)
// lays the 64-pixel rows out at another pitch and the picture falls apart.
TEST_F(BoardScene, ATriangleTheBoardWritesIntoTheWindowReadsBackAsOSMesaDrawsIt) {
    constexpr int kSide = 64;
    constexpr GLenum kRgba = 0x1908, kUbyte = 0x1401;
    struct Corner {
        float x, y, r, g, b;
    };
    const Corner corners[3] = {{5.3f, 4.7f, 1, 0, 0}, {58.2f, 12.1f, 0, 1, 0}, {30.6f, 59.4f, 0, 0.5f, 1}};

    // OSMesa: the same triangle in window coordinates over a black window.
    std::vector<GLubyte> want(size_t(kSide) * kSide * 4);
    {
        mesapeer::MesaContext mesa(OSMESA_RGBA, 0);
        ASSERT_TRUE(mesa.MakeCurrent(want.data(), GL_UNSIGNED_BYTE, kSide, kSide));
        glViewport(0, 0, kSide, kSide);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kSide, 0, kSide, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glShadeModel(GL_SMOOTH);
        glBegin(GL_TRIANGLES);
        for (const Corner& c : corners) {
            glColor3f(c.r, c.g, c.b);
            glVertex2f(c.x, c.y);
        }
        glEnd();
        glFinish();
    }

    // The board: the window cleared black, a draw whose stream names the
    // window's colour target, then the triangle written through it once
    // the engine has carried out the clear and the draw.
    E::glClearColor(0, 0, 0, 1);
    E::glClear(0x4000);
    tb::render::StreamDecoder d;
    DrawThroughDmaBuffer(
        {.bindTarget = false, .generic = false},
        [] {
            E::glBegin(kTriangles);
            E::glVertex2f(-0.5f, -0.5f);
            E::glVertex2f(0.5f, -0.5f);
            E::glVertex2f(0, 0.5f);
            E::glEnd();
        },
        [&] { ASSERT_TRUE(m_oBoard.SubmitAndDecode(&d)) << d.Error(); });
    if (HasFatalFailure()) return;
    ASSERT_FALSE(d.Draws().empty()) << d.Listing();
    E::glFinish();
    tb::render::RegisterState st;
    const std::uint32_t last = d.Draws().back().offset;
    for (const tb::render::Event& e : d.Events())
        if (e.kind == tb::render::Event::Write && e.offset < last) st.Apply(e.reg, e.value);
    tb::Sim3dTarget target;
    std::string why;
    ASSERT_TRUE(tb::Sim3dTarget::Colour(st, kSide, &target, &why)) << why << "\n" << d.Listing();
    std::uint64_t fragments = 0;
    bool outside = false;
    m_oBoard.WriteAsEngine([&](std::uint8_t* memory, std::uint64_t bytes, std::uint32_t memConfig) {
        const tb::Sim3dTarget::Access at = [&](std::uint32_t a, std::uint32_t n) -> std::uint8_t* {
            return a <= bytes && bytes - a >= n ? memory + a : nullptr;
        };
        tb::Sim3dRaster::Vertex v[3];
        for (int k = 0; k < 3; ++k) {
            v[k].x = corners[k].x, v[k].y = corners[k].y, v[k].z = 0.5f;
            v[k].in[0][0] = corners[k].r, v[k].in[0][1] = corners[k].g, v[k].in[0][2] = corners[k].b, v[k].in[0][3] = 1;
        }
        const tb::Sim3dOutput out;
        fragments = tb::Sim3dRaster::Triangle(v[0], v[1], v[2], kSide, kSide, 1, true, tb::Sim3dRaster::Cull::None, -1,
                                              [&](const tb::Sim3dRaster::Fragment& f) {
                                                  std::uint8_t* e = target.Element(f.x, f.y, memConfig, at);
                                                  if (e == nullptr) {
                                                      outside = true;
                                                      return;
                                                  }
                                                  out.Write(f, f.in[0], e, nullptr);
                                              });
    });
    EXPECT_FALSE(outside) << "every fragment has its element in the target\n" << d.Listing();
    ASSERT_GT(fragments, 500u);

    std::vector<GLubyte> got(size_t(kSide) * kSide * 4);
    E::glReadPixels(0, 0, kSide, kSide, kRgba, kUbyte, got.data());
    ASSERT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    // GL lets the interpolated colours differ by the rounding of the two
    // implementations: no channel by more than 1, the coverage equal.
    const PictureDiff picture = ComparePictures(got, want, kSide);
    EXPECT_EQ(picture.over1, 0) << picture.first;
}

}  // namespace
}  // namespace ctxtest

namespace ctxtest {
namespace {

// The board's vertex pass hands the pass's sub-program GL's vertex: the
// fetch records put each attribute's halves where the program reads them,
// a missing w is 1.0 (GL 2.0 2.7), and the constant window loads the
// matrices. So the planes of the vertex store hold what GL 2.0 2.11 gives:
// the clip coordinates P x M x (x, y, 0, 1) and the colour (r, g, b, 1),
// worked out here in double precision from the matrices the application
// loaded, 16 bytes per vertex. The board's own shader unit runs the whole
// program, its closing clip-code words too.
TEST_F(BoardScene, TheVertexPassWritesGlsClipPositionsAndColoursIntoTheStore) {
    constexpr GLenum kModelView = 0x1700, kProjection = 0x1701;
    // Column-major, as glLoadMatrixf takes them: a frustum and a modelview
    // with rotation, scale and translation.
    const GLfloat projection[16] = {1.25f, 0, 0, 0, 0, 1.5f, 0, 0, 0.125f, -0.25f, -1.2f, -1, 0, 0, -2.2f, 0};
    const GLfloat modelview[16] = {0.8f, 0.3f, 0, 0, -0.45f, 0.6f, 0, 0, 0, 0, 1, 0, 0.25f, -0.125f, -3, 1};
    const float xy[3][2] = {{-0.5f, -0.25f}, {0.75f, -0.5f}, {0.125f, 0.625f}};
    const float rgb[3][3] = {{1, 0.25f, 0}, {0, 1, 0.5f}, {0.125f, 0, 1}};
    m_oBoard.SetPixelShaderUnit(nullptr);
    E::glMatrixMode(kProjection);
    E::glLoadMatrixf(projection);
    E::glMatrixMode(kModelView);
    E::glLoadMatrixf(modelview);
    DrawBuffered([&] {
        E::glBegin(kTriangles);
        for (int v = 0; v < 3; ++v) E::glColor3f(rgb[v][0], rgb[v][1], rgb[v][2]), E::glVertex2f(xy[v][0], xy[v][1]);
        E::glEnd();
    });
    if (HasFatalFailure()) return;
    ASSERT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    ASSERT_EQ(m_oBoard.VerticesRun3d(), 3u) << m_oBoard.Undrawn3dReason();
    // GL's transform of each vertex.
    double clip[3][4] = {};
    for (int v = 0; v < 3; ++v) {
        const double obj[4] = {xy[v][0], xy[v][1], 0, 1};
        double eye[4] = {};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) eye[r] += double(modelview[4 * c + r]) * obj[c];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) clip[v][r] += double(projection[4 * c + r]) * eye[c];
    }
    // The vertex pass is the first draw packet; its planes are the colour
    // targets named before it.
    ASSERT_GE(m_oDecoded.Draws().size(), 2u) << m_oListing;
    const std::uint32_t pass = m_oDecoded.Draws()[0].offset;
    std::vector<MUINT32> planes;
    for (std::uint8_t reg : {0xB0, 0xB2, 0xB4, 0xB6}) {
        const std::vector<MUINT32> a = Written(reg, 0, pass);
        if (!a.empty() && a.back() != 0) planes.push_back(a.back());
    }
    ASSERT_GE(planes.size(), 2u) << m_oListing;
    const auto near = [](double want, float got) {
        return std::abs(double(got) - want) <= 1e-5 * (1 + std::abs(want));
    };
    // Which plane is the position and which the colour is the code
    // generator's choice: one plane must hold each, for every vertex.
    bool positions = false, colours = false;
    std::string seen;
    m_oBoard.WriteAsEngine([&](std::uint8_t* memory, std::uint64_t size, std::uint32_t) {
        for (MUINT32 plane : planes) {
            ASSERT_LE(std::uint64_t{plane} + 48, size);
            float f[3][4];
            std::memcpy(f, memory + plane, sizeof f);
            bool p = true, c = true;
            for (int v = 0; v < 3; ++v)
                for (int k = 0; k < 4; ++k) {
                    p = p && near(clip[v][k], f[v][k]);
                    c = c && near(k < 3 ? rgb[v][k] : 1.0, f[v][k]);
                    char b[40];
                    std::snprintf(b, sizeof b, "%s%g%s", k == 0 ? (v == 0 ? "\n  (" : " (") : ", ", f[v][k],
                                  k == 3 ? ")" : "");
                    seen += b;
                }
            positions |= p;
            colours |= c;
        }
    });
    std::string want;
    for (int v = 0; v < 3; ++v) {
        char b[96];
        std::snprintf(b, sizeof b, " (%g, %g, %g, %g)", clip[v][0], clip[v][1], clip[v][2], clip[v][3]);
        want += b;
    }
    EXPECT_TRUE(positions) << "clip coordinates" << want << "; the planes hold:" << seen;
    EXPECT_TRUE(colours) << "the colours with alpha 1; the planes hold:" << seen;
    // Without a pixel unit (detached above) the pixel pass is not carried
    // out: its draw is recorded, with the reason, not dropped.
    EXPECT_EQ(m_oBoard.Undrawn3d(), 1u) << m_oBoard.Undrawn3dReason();
    EXPECT_NE(m_oBoard.Undrawn3dReason().find("no pixel sub-program run"), std::string::npos)
        << m_oBoard.Undrawn3dReason();
}

}  // namespace
}  // namespace ctxtest

namespace ctxtest {
namespace {

// The whole fixed-function smooth triangle carried out by the board: the
// vertex pass (on the board's own unit) writes the store's planes, the
// pixel pass (on the word simulator's pixel-stage model) reads them,
// rasterises the triangle, runs the pixel sub-program on each fragment's
// interpolated colour and writes it into the window, which reads back with
// glReadPixels as OSMesa draws the same calls: the same pixels covered,
// the colours within one step (two implementations' rounding of the
// interpolation, GL 2.0 3.5.1 and 3.8).
// The same under a frustum and a rotated, translated modelview: the
// vertex program's window position carries 1 / w, and the colours are
// interpolated perspective-correct (GL 2.0 3.5.1, equation 3.9).
class BoardSmoothTriangle : public BoardScene, public ::testing::WithParamInterface<bool> {};

TEST_P(BoardSmoothTriangle, ThePixelPassDrawsItAsOSMesaDoes) {
    constexpr int kSide = 64;
    constexpr GLenum kRgba = 0x1908, kUbyte = 0x1401, kModelView = 0x1700, kProjection = 0x1701;
    const bool perspective = GetParam();
    const GLfloat projection[16] = {1.25f, 0, 0, 0, 0, 1.5f, 0, 0, 0.125f, -0.25f, -1.2f, -1, 0, 0, -2.2f, 0};
    const GLfloat modelview[16] = {0.8f, 0.3f, 0, 0, -0.45f, 0.6f, 0, 0, 0, 0, 1, 0, 0.25f, -0.125f, -3, 1};
    const float xy[3][2] = {{-0.83f, -0.85f}, {0.82f, -0.62f}, {-0.04f, 0.86f}};
    const float z[3] = {0.9f, -0.7f, 0.2f};
    const float rgb[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0.5f, 1}};
    std::vector<GLubyte> want(size_t(kSide) * kSide * 4);
    {
        mesapeer::MesaContext mesa(OSMESA_RGBA, 0);
        ASSERT_TRUE(mesa.MakeCurrent(want.data(), GL_UNSIGNED_BYTE, kSide, kSide));
        glViewport(0, 0, kSide, kSide);
        if (perspective) {
            glMatrixMode(GL_PROJECTION), glLoadMatrixf(projection);
            glMatrixMode(GL_MODELVIEW), glLoadMatrixf(modelview);
        }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_TRIANGLES);
        for (int v = 0; v < 3; ++v)
            glColor3f(rgb[v][0], rgb[v][1], rgb[v][2]), glVertex3f(xy[v][0], xy[v][1], perspective ? z[v] : 0);
        glEnd();
        glFinish();
    }
    if (perspective) {
        E::glMatrixMode(kProjection), E::glLoadMatrixf(projection);
        E::glMatrixMode(kModelView), E::glLoadMatrixf(modelview);
    }
    E::glClearColor(0, 0, 0, 1);
    E::glClear(0x4000);
    DrawBuffered([&] {
        E::glBegin(kTriangles);
        for (int v = 0; v < 3; ++v)
            E::glColor3f(rgb[v][0], rgb[v][1], rgb[v][2]), E::glVertex3f(xy[v][0], xy[v][1], perspective ? z[v] : 0);
        E::glEnd();
    });
    if (HasFatalFailure()) return;
    EXPECT_EQ(m_oBoard.Undrawn3d(), 0u) << m_oBoard.Undrawn3dReason();
    EXPECT_EQ(m_oBoard.VerticesRun3d(), 3u);
    EXPECT_GT(m_oBoard.FragmentsRun3d(), 150u);
    E::glFinish();
    std::vector<GLubyte> got(size_t(kSide) * kSide * 4);
    E::glReadPixels(0, 0, kSide, kSide, kRgba, kUbyte, got.data());
    ASSERT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    const PictureDiff picture = ComparePictures(got, want, kSide);
    EXPECT_GT(picture.lit, 150);
    EXPECT_EQ(picture.over1, 0) << picture.first;
}
INSTANTIATE_TEST_SUITE_P(Transforms, BoardSmoothTriangle, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Frustum" : "Identity"; });

}  // namespace
}  // namespace ctxtest

namespace ctxtest {
namespace {

// A framebuffer object of n colour attachments with glDrawBuffers(n),
// cleared and drawn over, each attachment read back on its own. A draw
// that writes one colour (fixed function, or a GLSL shader writing
// gl_FragColor) writes it into every draw buffer (GL 2.0 4.2.1); a shader
// writing gl_FragData[k] writes each draw buffer k its own value (GLSL 1.10
// 7.2), one of them a uniform's. With draw buffer 0 GL_NONE the clear and
// the draw still reach the later buffers, each with its own element. A
// shader that chooses its element
// by a uniform index cannot be drawn over several buffers: the draw is
// refused with GL_OUT_OF_MEMORY and every buffer keeps its clear. The
// clear, made with the program bound, reaches every buffer on each route.
enum class Writes { Fixed, FragColor, FragData, FragDataIndexed };
struct TargetsCase {
    int n;
    Writes writes;
    bool noneFirst = false;  // draw buffer 0 is GL_NONE
};

class BoardSceneTargets : public BoardScene, public ::testing::WithParamInterface<TargetsCase> {};

TEST_P(BoardSceneTargets, EachDrawBufferHoldsWhatGlWritesOrTheDrawIsRefused) {
    constexpr GLenum kFramebuffer = 0x8D40, kRenderbuffer = 0x8D41, kAttachment0 = 0x8CE0, kCurrentProgram = 0x8B8D;
    constexpr GLenum kRgba = 0x1908, kUbyte = 0x1401, kRgba8 = 0x8058;
    // gl_FragData[k]'s value; the single colour of the other writes is the first.
    static constexpr float kData[4][4] = {
        {0.125f, 1, 0, 0.5f}, {0.25f, 0.5f, 1, 1}, {1, 0.25f, 0.5f, 0.75f}, {0.5f, 0.75f, 0.25f, 0}};
    const int n = GetParam().n;
    const Writes writes = GetParam().writes;
    GLuint uiFramebuffer = 0, auiColour[4] = {};
    E::glGenFramebuffersEXT(1, &uiFramebuffer);
    E::glGenRenderbuffersEXT(n, auiColour);
    E::glBindFramebufferEXT(kFramebuffer, uiFramebuffer);
    GLenum aeBuffers[4] = {};
    for (int k = 0; k < n; ++k) {
        E::glBindRenderbufferEXT(kRenderbuffer, auiColour[k]);
        E::glRenderbufferStorageEXT(kRenderbuffer, kRgba8, 16, 8);
        E::glFramebufferRenderbufferEXT(kFramebuffer, kAttachment0 + k, kRenderbuffer, auiColour[k]);
        aeBuffers[k] = kAttachment0 + k;
    }
    if (GetParam().noneFirst) aeBuffers[0] = 0;
    ASSERT_EQ(E::glCheckFramebufferStatusEXT(kFramebuffer), 0x8CD5u);
    E::glDrawBuffers(n, aeBuffers);
    E::glViewport(0, 0, 16, 8);
    const auto Vec4 = [](const float* v) {
        return "vec4(" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ", " +
               std::to_string(v[3]) + ")";
    };
    if (writes == Writes::FragColor)
        UseProgram("void main() { gl_Position = gl_Vertex; }\n",
                   ("void main() { gl_FragColor = " + Vec4(kData[0]) + "; }\n").c_str());
    if (writes == Writes::FragData) {
        std::string fs = "uniform vec4 second;\nvoid main() {\n";
        for (int k = n - 1; k >= 0; --k)
            fs += "    gl_FragData[" + std::to_string(k) + "] = " + (k == 1 ? "second" : Vec4(kData[k])) + ";\n";
        UseProgram("void main() { gl_Position = gl_Vertex; }\n", (fs + "}\n").c_str());
    }
    if (writes == Writes::FragDataIndexed)
        UseProgram("void main() { gl_Position = gl_Vertex; }\n",
                   ("uniform int which;\nvoid main() { gl_FragData[which] = " + Vec4(kData[0]) + "; }\n").c_str());
    if (HasFatalFailure()) return;
    if (writes == Writes::FragData && n > 1) {
        GLint iProgram = 0;
        E::glGetIntegerv(kCurrentProgram, &iProgram);
        const GLint iSecond = E::glGetUniformLocation(static_cast<GLuint>(iProgram), "second");
        ASSERT_GE(iSecond, 0);
        E::glUniform4f(iSecond, kData[1][0], kData[1][1], kData[1][2], kData[1][3]);
    }
    E::glClearColor(0.5f, 0, 1, 1);
    E::glClear(0x4000);
    const std::uint64_t undrawnBefore = m_oBoard.Undrawn3d();
    const GLfloat kColour[4] = {0.125f, 1, 0, 0.5f};
    DrawViewportStrip(kColour);
    if (HasFatalFailure()) return;
    E::glFinish();
    EXPECT_EQ(m_oBoard.Undrawn3d(), undrawnBefore) << m_oBoard.Undrawn3dReason();
    const bool refused = writes == Writes::FragDataIndexed && n > 1;
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), refused ? 0x0505u : 0u);
    for (int k = GetParam().noneFirst ? 1 : 0; k < n; ++k) {
        E::glReadBuffer(kAttachment0 + k);
        std::vector<GLubyte> got(16 * 8 * 4, 9);
        E::glReadPixels(0, 0, 16, 8, kRgba, kUbyte, got.data());
        const float* c = writes == Writes::FragData ? kData[k] : kData[0];
        std::array<int, 4> want = {};
        for (int ch = 0; ch < 4; ++ch) want[ch] = static_cast<int>(std::lround(c[ch] * 255));
        if (refused) want = {128, 0, 255, 255};
        int wrong = 0;
        for (size_t i = 0; i < got.size(); ++i) wrong += std::abs(got[i] - want[i % 4]) > 1 ? 1 : 0;
        EXPECT_EQ(wrong, 0) << "draw buffer " << k << ": the first pixel reads " << int(got[0]) << " " << int(got[1])
                            << " " << int(got[2]) << " " << int(got[3]);
    }
    E::glUseProgram(0);
    E::glBindFramebufferEXT(kFramebuffer, 0);
    E::glDeleteFramebuffersEXT(1, &uiFramebuffer);
    E::glDeleteRenderbuffersEXT(n, auiColour);
}

const TargetsCase kTargetsCases[] = {
    {1, Writes::Fixed},          {2, Writes::Fixed},           {4, Writes::Fixed},           {1, Writes::FragColor},
    {2, Writes::FragColor},      {4, Writes::FragColor},       {1, Writes::FragData},        {2, Writes::FragData},
    {4, Writes::FragData},       {1, Writes::FragDataIndexed}, {2, Writes::FragDataIndexed}, {2, Writes::Fixed, true},
    {2, Writes::FragData, true}, {4, Writes::FragData, true}};
std::string TargetsCaseName(const ::testing::TestParamInfo<TargetsCase>& i) {
    const char* const names[] = {"Fixed", "FragColor", "FragData", "FragDataIndexed"};
    return names[int(i.param.writes)] + std::to_string(i.param.n) + (i.param.noneFirst ? "NoneFirst" : "");
}
INSTANTIATE_TEST_SUITE_P(Buffers, BoardSceneTargets, ::testing::ValuesIn(kTargetsCases), TargetsCaseName);

// A program writing gl_FragColor draws over two draw buffers, then one
// writing gl_FragData draws over the same buffers, the draw buffers left
// as they were: each buffer takes its own element of the second program.
TEST_F(BoardScene, AProgramOfGlFragDataAfterOneOfGlFragColorWritesEachBufferItsOwn) {
    constexpr GLenum kFramebuffer = 0x8D40, kRenderbuffer = 0x8D41, kAttachment0 = 0x8CE0;
    constexpr GLenum kRgba = 0x1908, kUbyte = 0x1401, kRgba8 = 0x8058;
    GLuint uiFramebuffer = 0, auiColour[2] = {};
    E::glGenFramebuffersEXT(1, &uiFramebuffer);
    E::glGenRenderbuffersEXT(2, auiColour);
    E::glBindFramebufferEXT(kFramebuffer, uiFramebuffer);
    const GLenum aeBuffers[2] = {kAttachment0, kAttachment0 + 1};
    for (int k = 0; k < 2; ++k) {
        E::glBindRenderbufferEXT(kRenderbuffer, auiColour[k]);
        E::glRenderbufferStorageEXT(kRenderbuffer, kRgba8, 16, 8);
        E::glFramebufferRenderbufferEXT(kFramebuffer, aeBuffers[k], kRenderbuffer, auiColour[k]);
    }
    ASSERT_EQ(E::glCheckFramebufferStatusEXT(kFramebuffer), 0x8CD5u);
    E::glDrawBuffers(2, aeBuffers);
    E::glViewport(0, 0, 16, 8);
    const auto Quad = [] {
        E::glBegin(kTriangleStrip);
        E::glVertex2f(-1, -1), E::glVertex2f(1, -1), E::glVertex2f(-1, 1), E::glVertex2f(1, 1);
        E::glEnd();
    };
    const char* const pszVertex = "void main() { gl_Position = gl_Vertex; }\n";
    UseProgram(pszVertex, "void main() { gl_FragColor = vec4(1.0, 1.0, 1.0, 1.0); }\n");
    if (HasFatalFailure()) return;
    DrawBuffered(Quad, {.bindTarget = false});
    if (HasFatalFailure()) return;
    UseProgram(pszVertex,
               "void main() {\n    gl_FragData[0] = vec4(0.0, 0.5, 1.0, 0.25);\n"
               "    gl_FragData[1] = vec4(1.0, 0.25, 0.0, 0.75);\n}\n");
    if (HasFatalFailure()) return;
    DrawBuffered(Quad, {.bindTarget = false});
    if (HasFatalFailure()) return;
    E::glFinish();
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    const std::array<int, 4> want[2] = {{0, 128, 255, 64}, {255, 64, 0, 191}};
    for (int k = 0; k < 2; ++k) {
        E::glReadBuffer(aeBuffers[k]);
        std::vector<GLubyte> got(16 * 8 * 4, 9);
        E::glReadPixels(0, 0, 16, 8, kRgba, kUbyte, got.data());
        int wrong = 0;
        for (size_t i = 0; i < got.size(); ++i) wrong += std::abs(got[i] - want[k][i % 4]) > 1 ? 1 : 0;
        EXPECT_EQ(wrong, 0) << "draw buffer " << k << ": the first pixel reads " << int(got[0]) << " " << int(got[1])
                            << " " << int(got[2]) << " " << int(got[3]);
    }
    E::glUseProgram(0);
    E::glBindFramebufferEXT(kFramebuffer, 0);
    E::glDeleteFramebuffersEXT(1, &uiFramebuffer);
    E::glDeleteRenderbuffersEXT(2, auiColour);
}

}  // namespace
}  // namespace ctxtest

namespace ctxtest {
namespace {

// A clear of a framebuffer object whose colour image is a texture of
// halves (GL_RGBA16F) or floats (GL_RGBA32F) writes the clear colour as
// the texture's halves or floats (GL 2.0 4.2.3; the colour reaches the
// clear in bytes, so each channel lies within a byte step of GL's), read
// back as floats through the framebuffer; a second clear under a colour
// mask of red and blue leaves green and alpha as the first wrote them.
TEST_F(BoardScene, AClearOfAFloatTextureWritesItsHalvesOrFloats) {
    const GLfloat kColour[4] = {1.0f, 0.25f, 0.5f, 0.75f};
    for (const GLenum eInternal : {GLenum(0x881A), GLenum(0x8814)}) {  // GL_RGBA16F, GL_RGBA32F
        SCOPED_TRACE(testing::Message() << "internal format 0x" << std::hex << eInternal);
        GLuint uiFramebuffer = 0, uiTexture = 0;
        BindFloatTarget(eInternal, &uiFramebuffer, &uiTexture);
        if (HasFatalFailure()) return;
        const GLfloat kMasked[4] = {0.0f, kColour[1], 1.0f, kColour[3]};
        for (const GLfloat* want : {kColour, kMasked}) {
            if (want == kMasked) {
                E::glColorMask(1, 0, 1, 0);
                E::glClearColor(0, 1, 1, 0);
            } else {
                E::glClearColor(kColour[0], kColour[1], kColour[2], kColour[3]);
            }
            E::glClear(0x4000);
            E::glColorMask(1, 1, 1, 1);
            E::glFinish();
            const std::vector<GLfloat> got = ReadFloatTarget();
            int wrong = 0;
            for (size_t i = 0; i < got.size(); ++i) wrong += std::fabs(got[i] - want[i % 4]) <= 1.0f / 255.0f ? 0 : 1;
            EXPECT_EQ(wrong, 0) << (want == kMasked ? "masked: " : "") << "the first pixel reads " << got[0] << " "
                                << got[1] << " " << got[2] << " " << got[3];
        }
        DeleteFloatTarget(uiFramebuffer, uiTexture);
    }
}

}  // namespace
}  // namespace ctxtest

namespace ctxtest {
namespace {

// A draw into a texture of halves (GL_RGBA16F) or floats (GL_RGBA32F)
// through a framebuffer object, read back as floats. GL 2.0 without
// ARB_color_buffer_float clamps a fragment's colour to [0, 1] before it is
// written (3.11.6 for a program's gl_FragColor, 2.14.9 for the vertex
// colours), whatever the buffer holds; a logic operation works on
// fixed-point buffers alone and leaves a float buffer's colour as the
// fragment gives it (the logic operation still replaces blending).
TEST_F(BoardScene, ADrawIntoAFloatTextureStoresTheClampedColour) {
    struct Case {
        const char* what;
        bool logicOp;
    };
    for (const Case c : {Case{"a colour outside [0, 1]", false}, Case{"under GL_XOR", true}}) {
        for (const GLenum eInternal : {GLenum(0x881A), GLenum(0x8814)}) {  // GL_RGBA16F, GL_RGBA32F
            SCOPED_TRACE(testing::Message() << c.what << ", internal format 0x" << std::hex << eInternal);
            GLuint uiFramebuffer = 0, uiTexture = 0;
            BindFloatTarget(eInternal, &uiFramebuffer, &uiTexture);
            if (HasFatalFailure()) return;
            E::glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
            E::glClear(0x4000);
            UseProgram("void main() { gl_Position = gl_Vertex; }\n",
                       c.logicOp ? "void main() { gl_FragColor = vec4(0.375, 0.625, 0.125, 0.5); }\n"
                                 : "void main() { gl_FragColor = vec4(2.0, -1.0, 0.375, 1.5); }\n");
            if (HasFatalFailure()) return;
            if (c.logicOp) {
                E::glEnable(0x0BF2);   // GL_COLOR_LOGIC_OP
                E::glLogicOp(0x1506);  // GL_XOR
            }
            const std::uint64_t undrawnBefore = m_oBoard.Undrawn3d();
            DrawViewportStrip();
            if (HasFatalFailure()) return;
            E::glFinish();
            E::glDisable(0x0BF2);
            E::glLogicOp(0x1503);  // GL_COPY
            E::glUseProgram(0);
            EXPECT_EQ(m_oBoard.Undrawn3d(), undrawnBefore) << m_oBoard.Undrawn3dReason();
            const std::vector<GLfloat> got = ReadFloatTarget();
            const GLfloat kClamped[4] = {1.0f, 0.0f, 0.375f, 1.0f}, kAsGiven[4] = {0.375f, 0.625f, 0.125f, 0.5f};
            const GLfloat* want = c.logicOp ? kAsGiven : kClamped;
            int wrong = 0;
            for (size_t i = 0; i < got.size(); ++i) wrong += got[i] == want[i % 4] ? 0 : 1;
            EXPECT_EQ(wrong, 0) << "the first pixel reads " << got[0] << " " << got[1] << " " << got[2] << " "
                                << got[3];
            DeleteFloatTarget(uiFramebuffer, uiTexture);
        }
    }
}

}  // namespace
}  // namespace ctxtest
