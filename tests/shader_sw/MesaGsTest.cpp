// The CPU geometry-shader stage against Mesa (llvmpipe through OSMesa, core
// 4.5): one program written twice, as GLSL and as shader-model-4.0 tokens,
// run over the same draws. The input windows equal GL's gl_in order for
// every input topology, except that odd strip triangles come rotated by one
// position and odd triangle-strip-adjacency windows by two (the two
// pipelines number those primitives differently); the stream-output bytes
// of an interleaved layout with a gap and a second buffer, and the two
// primitive counts, equal GL's transform feedback and queries, also when a
// buffer runs out of room.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "shader/sw/GsEmulator.h"
#include "tests/shader_store/StoreSupport.h"
#include "tests/shader_sw/HostBuffer.h"
#include "testbed/sm4/Sm4Builder.h"
#include "tests/OSMesaContext.h"

namespace {

using namespace sm4tb;
using swtest::HostBuffer;

// Vertex v carries (v, 0, v + 0.5, 1): the same in both forms.
const char* kVertex = R"(#version 450 core
out vec4 a;
void main() {
    a = vec4(float(gl_VertexID), 0.0, float(gl_VertexID) + 0.5, 1.0);
    gl_Position = vec4(0.0);
})";

// Every window vertex k is sent as one point with p = a.xy, q = a.z and
// s = a.xyz; the captured layout chooses what reaches the buffers.
std::string GeometrySource(const char* layout, int n) {
    return std::string("#version 450 core\nlayout(") + layout +
           ") in;\nlayout(points, max_vertices = " + std::to_string(n) +
           ") out;\nin vec4 a[];\nout vec4 w;\nout vec2 p;\nout float q;\nout vec3 s;\nvoid main() {\n"
           "    for (int k = 0; k < " +
           std::to_string(n) +
           "; ++k) {\n        w = a[k]; p = a[k].xy; q = a[k].z; s = a[k].xyz;\n"
           "        EmitVertex();\n        EndPrimitive();\n    }\n}\n";
}

// The same program in tokens: o0 = v[k][0], o1.x = v[k][0].z; EMIT.
Builder WindowProgram(uint32_t inputPrimitive, uint32_t verts) {
    Builder b(2);
    b.Op(kSm4DclGsInputPrimitive, {}, inputPrimitive << 11)
        .Op(kSm4DclGsOutputTopology, {}, 1u << 11)
        .Op(kSm4DclMaxOutputVertexCount, {}, 0, {verts})
        .Op(kSm4DclInput, {V2(verts, 0)})
        .DclOutput(O(0))
        .DclOutput(O(1).Mask(1));
    for (uint32_t k = 0; k < verts; ++k)
        b.Op(kSm4Mov, {O(0), V2(k, 0).Swz("xyzw")}).Op(kSm4Mov, {O(1).Mask(1), V2(k, 0).Swz("z")}).Op(kSm4Emit);
    b.Op(kSm4Ret);
    return b;
}

MUINT32 Capacity(MUINT32 bytes, MUINT32 n) { return bytes / (16 * n + 4) / 64 * 64; }

struct Capture {
    std::vector<float> buffers[2];
    GLuint generated = 0, written = 0;
};

class MesaGs : public storetest::WithCountingAllocator {
protected:
    static void SetUpTestSuite() {
        const int attribs[] = {OSMESA_FORMAT,
                               OSMESA_RGBA,
                               OSMESA_DEPTH_BITS,
                               0,
                               OSMESA_PROFILE,
                               OSMESA_CORE_PROFILE,
                               OSMESA_CONTEXT_MAJOR_VERSION,
                               4,
                               OSMESA_CONTEXT_MINOR_VERSION,
                               5,
                               0};
        s_ready = s_ctx.Create(attribs) && s_ctx.MakeCurrent(s_pixels, GL_UNSIGNED_BYTE, 4, 4);
        if (!s_ready) return;
        GLuint vao;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glEnable(GL_RASTERIZER_DISCARD);
    }
    static void TearDownTestSuite() { s_ctx.Reset(); }
    void SetUp() override {
        WithCountingAllocator::SetUp();
        if (!s_ready) GTEST_SKIP() << "no core 4.5 context from OSMesa";
        if (!s_ctx.MakeCurrent(s_pixels, GL_UNSIGNED_BYTE, 4, 4)) GTEST_SKIP() << "context not current";
        Crc32::BuildTable();
        gs = MNew<GsEmulator>();
        ASSERT_NE(gs, nullptr);
        ASSERT_TRUE(gs->AllocateRegisters());
        gs->m_oCounters = {&soWritten, &soNeeded, &gsPrims, &gsInvocations};
    }
    void TearDown() override {
        delete gs;
        WithCountingAllocator::TearDown();
    }

    // GL: draws count vertices in mode through the geometry program of
    // layout with n window vertices, capturing the varyings into buffers of
    // the given sizes (0: no second buffer).
    static bool RunGl(GLenum mode, const char* layout, int n, GLsizei count, const std::vector<const char*>& varyings,
                      const GLsizeiptr sizes[2], Capture* out) {
        const GLuint program = glCreateProgram();
        const std::string gsText = GeometrySource(layout, n);
        const char* sources[2] = {kVertex, gsText.c_str()};
        const GLenum types[2] = {GL_VERTEX_SHADER, GL_GEOMETRY_SHADER};
        for (int i = 0; i < 2; ++i) {
            const GLuint s = glCreateShader(types[i]);
            glShaderSource(s, 1, &sources[i], nullptr);
            glCompileShader(s);
            glAttachShader(program, s);
            glDeleteShader(s);
        }
        glTransformFeedbackVaryings(program, static_cast<GLsizei>(varyings.size()), varyings.data(),
                                    GL_INTERLEAVED_ATTRIBS);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgram(program);
            return false;
        }
        glUseProgram(program);
        GLuint buffers[2], queries[2];
        glGenBuffers(2, buffers);
        glGenQueries(2, queries);
        for (int i = 0; i < 2; ++i) {
            if (sizes[i] == 0) continue;
            const std::vector<float> poison(size_t(sizes[i]) / 4, -1.0f);
            glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, i, buffers[i]);
            glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, sizes[i], poison.data(), GL_STATIC_READ);
        }
        glBeginQuery(GL_PRIMITIVES_GENERATED, queries[0]);
        glBeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, queries[1]);
        glBeginTransformFeedback(GL_POINTS);
        glDrawArrays(mode, 0, count);
        glEndTransformFeedback();
        glEndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
        glEndQuery(GL_PRIMITIVES_GENERATED);
        glGetQueryObjectuiv(queries[0], GL_QUERY_RESULT, &out->generated);
        glGetQueryObjectuiv(queries[1], GL_QUERY_RESULT, &out->written);
        for (int i = 0; i < 2; ++i) {
            if (sizes[i] == 0) continue;
            out->buffers[i].resize(size_t(sizes[i]) / 4);
            glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[i]);
            glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, sizes[i], out->buffers[i].data());
            glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, i, 0);
        }
        glDeleteQueries(2, queries);
        glDeleteBuffers(2, buffers);
        glUseProgram(0);
        glDeleteProgram(program);
        return glGetError() == GL_NO_ERROR;
    }

    // The emulator: the token program over count vertices of render type t,
    // stream output into buffers of the given sizes (filled with -1 first).
    void RunEmulator(uint32_t inputPrimitive, uint32_t verts, MUINT32 t, MUINT32 count,
                     std::vector<StreamOutputDeclEntry> decl, MUINT32 stride, const size_t sizes[2], Capture* out) {
        Builder b = WindowProgram(inputPrimitive, verts);
        const std::vector<uint32_t> tokens = b.Tokens();
        MUINT32 handle = 1, size = 0;
        ASSERT_TRUE(gs->CreateSm40Shader(&handle, tokens.data(), &size, decl.data(), static_cast<MUINT32>(decl.size()),
                                         stride, static_cast<MUINT32>(tokens.size() * 4)));
        ASSERT_TRUE(gs->SetShader(1));
        HostBuffer input(64 * 1024), output(64 * 1024);
        const MUINT32 k = Capacity(input.GetSize(), 1);
        ASSERT_GE(k, count);
        for (MUINT32 v = 0; v < count; ++v) {
            const float f[4] = {float(v), 0.0f, float(v) + 0.5f, 1.0f};
            memcpy(input.data.data() + size_t(v) * 16, f, 16);
        }
        GsInputLayout layout{};
        layout.uiCount = 1;
        layout.aElements[0] = {0, {}, 0, 0};
        gs->SetInputBuffer(&input);
        gs->SetInputLayout(&layout);
        gs->SetOutputBuffer(&output);
        HostBuffer so0(sizes[0]), so1(sizes[1] != 0 ? sizes[1] : 4);
        for (HostBuffer* h : {&so0, &so1}) {
            const float minus = -1.0f;
            for (size_t i = 0; i + 4 <= h->data.size(); i += 4) memcpy(h->data.data() + i, &minus, 4);
        }
        gs->SetStreamOutputTarget(0, &so0, 0);
        if (sizes[1] != 0) gs->SetStreamOutputTarget(1, &so1, 0);
        ASSERT_TRUE(gs->MapStreamOutputBuffers(t));
        MUINT32 left = count;
        soWritten = soNeeded = 0;
        ASSERT_TRUE(gs->Run(t, &left));
        ASSERT_TRUE(gs->FinishRun());
        gs->UnmapStreamOutputBuffers();
        EXPECT_EQ(left, 0u);
        for (int i = 0; i < 2; ++i) {
            if (sizes[i] == 0) continue;
            const HostBuffer& h = i == 0 ? so0 : so1;
            out->buffers[i].resize(sizes[i] / 4);
            memcpy(out->buffers[i].data(), h.data.data(), sizes[i]);
        }
        out->generated = static_cast<GLuint>(soNeeded);
        out->written = static_cast<GLuint>(soWritten);
    }

    static mesapeer::MesaContext s_ctx;
    static bool s_ready;
    static unsigned char s_pixels[4 * 4 * 4];
    GsEmulator* gs = nullptr;
    MUINT64 soWritten = 0, soNeeded = 0, gsPrims = 0, gsInvocations = 0;
};
mesapeer::MesaContext MesaGs::s_ctx;
bool MesaGs::s_ready = false;
unsigned char MesaGs::s_pixels[4 * 4 * 4];

TEST_F(MesaGs, InputWindowsFollowGlInOrder) {
    struct Row {
        const char* name;
        GLenum mode;
        const char* layout;
        uint32_t inputPrimitive, verts;
        MUINT32 t, count;
        int rotateOdd;  // the named rows: odd windows rotated by this many positions
    };
    const Row rows[] = {
        {"points", GL_POINTS, "points", 1, 1, 0, 5, 0},
        {"line list", GL_LINES, "lines", 2, 2, 2, 7, 0},
        {"line strip", GL_LINE_STRIP, "lines", 2, 2, 3, 5, 0},
        {"triangle list", GL_TRIANGLES, "triangles", 3, 3, 5, 8, 0},
        {"triangle strip (odd triangles rotated by one)", GL_TRIANGLE_STRIP, "triangles", 3, 3, 6, 7, 1},
        {"line list with adjacency", GL_LINES_ADJACENCY, "lines_adjacency", 6, 4, 2, 9, 0},
        {"line strip with adjacency", GL_LINE_STRIP_ADJACENCY, "lines_adjacency", 6, 4, 3, 7, 0},
        {"triangle list with adjacency", GL_TRIANGLES_ADJACENCY, "triangles_adjacency", 7, 6, 5, 13, 0},
        {"triangle strip with adjacency (odd windows rotated by two)", GL_TRIANGLE_STRIP_ADJACENCY,
         "triangles_adjacency", 7, 6, 6, 12, 2},
        {"triangle strip with adjacency of one triangle", GL_TRIANGLE_STRIP_ADJACENCY, "triangles_adjacency", 7, 6, 6,
         6, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const GLsizeiptr glSizes[2] = {1024, 0};
        Capture mesa, emu;
        ASSERT_TRUE(RunGl(r.mode, r.layout, int(r.verts), GLsizei(r.count), {"w"}, glSizes, &mesa));
        const size_t sizes[2] = {1024, 0};
        RunEmulator(r.inputPrimitive, r.verts, r.t, r.count, {{0, 0, 15, 0}}, 16, sizes, &emu);
        ASSERT_GT(mesa.written, 0u);
        EXPECT_EQ(emu.written, mesa.written);
        EXPECT_EQ(emu.generated, mesa.generated);
        // Window by window: vertex ids from component x of each point.
        const uint32_t n = r.verts, windows = mesa.written / n;
        for (uint32_t w = 0; w < windows; ++w) {
            const int shift = (w & 1) != 0 ? r.rotateOdd : 0;
            for (uint32_t k = 0; k < n; ++k) {
                const float* want = &mesa.buffers[0][4 * (w * n + (k + shift) % n)];
                const float* got = &emu.buffers[0][4 * (w * n + k)];
                EXPECT_EQ(memcmp(want, got, 16), 0)
                    << "window " << w << " vertex " << k << ": GL " << want[0] << ", emulator " << got[0];
            }
        }
        // Nothing past the written vertices.
        EXPECT_EQ(memcmp(mesa.buffers[0].data() + 4 * mesa.written, emu.buffers[0].data() + 4 * mesa.written,
                         1024 - 16 * mesa.written),
                  0);
    }
}

TEST_F(MesaGs, StreamOutputBytesAndQueries) {
    // A strip of six vertices: four triangles, twelve points. One buffer
    // takes p (xy), a gap of three components and q; two buffers take w and
    // s, one element each (the form of a declaration over several buffers).
    struct Row {
        const char* name;
        std::vector<const char*> varyings;
        std::vector<StreamOutputDeclEntry> decl;
        MUINT32 stride;
        size_t sizes[2];
        size_t words[2];  // words per point in each buffer
    };
    const Row rows[] = {
        {"one buffer with a gap",
         {"p", "gl_SkipComponents3", "q"},
         {{0, 0, 3, 0}, {0, 0xFFFFFFFFu, 7, 0}, {0, 1, 1, 0}},
         24,
         {1024, 0},
         {6, 0}},
        {"one buffer with a gap, room for seven points",
         {"p", "gl_SkipComponents3", "q"},
         {{0, 0, 3, 0}, {0, 0xFFFFFFFFu, 7, 0}, {0, 1, 1, 0}},
         24,
         {7 * 24 + 8, 0},
         {6, 0}},
        {"two buffers", {"w", "gl_NextBuffer", "s"}, {{0, 0, 15, 0}, {1, 0, 7, 0}}, 0, {1024, 1024}, {4, 3}},
        {"two buffers, the second with room for five points",
         {"w", "gl_NextBuffer", "s"},
         {{0, 0, 15, 0}, {1, 0, 7, 0}},
         0,
         {1024, 5 * 12 + 8},
         {4, 3}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const GLsizeiptr glSizes[2] = {GLsizeiptr(r.sizes[0]), GLsizeiptr(r.sizes[1])};
        Capture mesa, emu;
        ASSERT_TRUE(RunGl(GL_TRIANGLE_STRIP, "triangles", 3, 6, r.varyings, glSizes, &mesa));
        RunEmulator(3, 3, 6, 6, r.decl, r.stride, r.sizes, &emu);
        EXPECT_EQ(emu.generated, mesa.generated);
        EXPECT_EQ(emu.written, mesa.written);
        EXPECT_EQ(mesa.generated, 12u);
        for (int b = 0; b < 2; ++b) {
            if (r.sizes[b] == 0) continue;
            const size_t n = r.words[b];
            ASSERT_EQ(emu.buffers[b].size(), mesa.buffers[b].size());
            // Point v of triangle v / 3; odd triangles rotated by one (the named row above).
            for (GLuint v = 0; v < mesa.written; ++v) {
                const GLuint w = v / 3, k = v % 3, from = 3 * w + ((w & 1) != 0 ? (k + 1) % 3 : k);
                if (from >= mesa.written) continue;  // a rotated triangle cut short by the full buffer
                for (size_t c = 0; c < n; ++c)
                    EXPECT_EQ(emu.buffers[b][v * n + c], mesa.buffers[b][from * n + c])
                        << "buffer " << b << " point " << v << " word " << c;
            }
            // Past the written points both leave the buffer as it was.
            for (size_t i = mesa.written * n; i < mesa.buffers[b].size(); ++i)
                EXPECT_EQ(emu.buffers[b][i], mesa.buffers[b][i]) << "buffer " << b << " word " << i;
        }
    }
}

}  // namespace
