// Mesa's peers of the CPU geometry-stage benchmarks (llvmpipe through
// OSMesa, core 4.5): a pass-through geometry shader over 1000 triangles
// (beside BM_GsRunTriangles), bilinear textureLod of an RGBA32F 256 x 256
// texture (beside BM_SampleBilinear, per sample), and 1000 triangles of
// about 40 pixels in a 640 x 480 target (beside BM_ClipAndScan).
#include <benchmark/benchmark.h>

// Has to come before the GL headers: glext.h declares the functions beyond the basic ones only
// when this is defined, and osmesa.h already pulls in gl.h.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <string.h>

#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;

// A core 4.5 context of its own, made current for one benchmark; the
// context current before (the compile benchmarks') is restored after it.
class CoreContext {
public:
    // Notes the current context with its buffer and size before switching, since OSMesa needs all
    // of them to make that context current again.
    CoreContext() {
        m_prev = OSMesaGetCurrentContext();
        if (m_prev != nullptr) OSMesaGetColorBuffer(m_prev, &m_w, &m_h, &m_format, &m_buffer);
        // Created on first use and kept for the life of the process. A failed creation is
        // remembered too, so every later CoreContext then reports not Ok. GL state set by one
        // benchmark is still there in the next.
        static OSMesaContext s_ctx = [] {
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
            return OSMesaCreateContextAttribs(attribs, nullptr);
        }();
        // OSMesa renders into memory owned by the caller, so the pixels must live as long as the
        // context: 640 * 480 * 4 = 1228800 bytes.
        static std::vector<unsigned char> s_pixels(size_t(kWidth) * kHeight * 4);
        m_ok = s_ctx != nullptr && OSMesaMakeCurrent(s_ctx, s_pixels.data(), GL_UNSIGNED_BYTE, kWidth, kHeight);
    }
    ~CoreContext() {
        // Without an earlier context or buffer there is nothing to go back to, and the core
        // context stays current.
        if (m_prev != nullptr && m_buffer != nullptr) OSMesaMakeCurrent(m_prev, m_buffer, GL_UNSIGNED_BYTE, m_w, m_h);
    }
    bool Ok() const { return m_ok; }

private:
    OSMesaContext m_prev = nullptr;
    GLint m_w = 0, m_h = 0, m_format = 0;
    void* m_buffer = nullptr;
    bool m_ok = false;
};

// Builds and links one program, returning 0 when linking fails. Compile status is not queried,
// because a stage that did not compile makes the link fail as well.
GLuint Program(std::initializer_list<std::pair<GLenum, const char*>> stages) {
    const GLuint p = glCreateProgram();
    for (const auto& [type, src] : stages) {
        const GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        glAttachShader(p, s);
        // The shader is still attached, so this only marks it; GL frees it together with the
        // program.
        glDeleteShader(s);
    }
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Location 0 is fixed in the source and must agree with the attribute index used by the callers.
const char* kPassVertex = R"(#version 450 core
layout(location = 0) in vec4 p;
void main() { gl_Position = p; })";

void BM_MesaGsRunTriangles(benchmark::State& state) {
    CoreContext c;
    if (!c.Ok()) {
        state.SkipWithError("no core 4.5 context from OSMesa");
        return;
    }
    const GLuint p = Program({{GL_VERTEX_SHADER, kPassVertex}, {GL_GEOMETRY_SHADER, R"(#version 450 core
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
void main() { for (int k = 0; k < 3; ++k) { gl_Position = gl_in[k].gl_Position; EmitVertex(); } })"}});
    if (p == 0) {
        state.SkipWithError("geometry program did not link");
        return;
    }
    glUseProgram(p);
    std::vector<float> v(3000 * 4);
    // The same value pattern as the input of BM_GsRunTriangles, from 0.5 to 6.5.
    for (size_t i = 0; i < v.size(); ++i) v[i] = float(i % 7) + 0.5f;
    GLuint vao, vbo;
    // A core profile has no default vertex array object, so one must be bound before attributes
    // are set or anything is drawn.
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * 4), v.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    // Primitives are dropped after the geometry stage, which leaves rasterization out of the time.
    // It is switched off again below because the context is shared with the other benchmarks.
    glEnable(GL_RASTERIZER_DISCARD);
    for (auto _ : state) {
        glDrawArrays(GL_TRIANGLES, 0, 3000);
        // Inside the loop, so each iteration includes the completion of its draw and not just the
        // submission.
        glFinish();
    }
    glDisable(GL_RASTERIZER_DISCARD);
    state.SetItemsProcessed(state.iterations() * 1000);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(p);
}
BENCHMARK(BM_MesaGsRunTriangles);

// 64 x 64 fragments, each one bilinear textureLod at level 0.
void BM_MesaTextureLodBilinear(benchmark::State& state) {
    CoreContext c;
    if (!c.Ok()) {
        state.SkipWithError("no core 4.5 context from OSMesa");
        return;
    }
    // The vertex shader needs no buffers: vertices 0, 1 and 2 become (-1,-1), (3,-1) and (-1,3),
    // one triangle covering the whole target. Fragment centres run from 0.5 to 63.5, so the second
    // coordinate reaches 63.5 / 61, about 1.04, and the last rows are clamped to the edge.
    const GLuint p = Program({{GL_VERTEX_SHADER, R"(#version 450 core
void main() { gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0); })"},
                              {GL_FRAGMENT_SHADER, R"(#version 450 core
uniform sampler2D t;
out vec4 o;
void main() { o = textureLod(t, gl_FragCoord.xy * vec2(1.0 / 64.0, 1.0 / 61.0), 0.0); })"}});
    if (p == 0) {
        state.SkipWithError("sampling program did not link");
        return;
    }
    glUseProgram(p);
    GLuint vao, tex, target, fbo;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    std::vector<float> texels(256 * 256 * 4);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            for (int k = 0; k < 4; ++k) texels[(size_t(y) * 256 + x) * 4 + k] = float(x + y + k);
    glGenTextures(1, &tex);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 256, 256, 0, GL_RGBA, GL_FLOAT, texels.data());
    // Needed for more than the filter: the default minification filter uses mipmaps, and a texture
    // with level 0 alone would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Unit 0, the one made active above; the program must be in use for the call to reach it.
    glUniform1i(glGetUniformLocation(p, "t"), 0);
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 64, 64, 0, GL_RGBA, GL_FLOAT, nullptr);
    // Creating the target replaced the binding on unit 0. Without this the shader would sample the
    // texture it is drawing into.
    glBindTexture(GL_TEXTURE_2D, tex);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    // Matches the target, so one draw shades 64 * 64 = 4096 fragments, the number of items counted
    // per iteration.
    glViewport(0, 0, 64, 64);
    for (auto _ : state) {
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64);
    // Returns the shared context to its default framebuffer before the objects are deleted.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &target);
    glDeleteTextures(1, &tex);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(p);
}
BENCHMARK(BM_MesaTextureLodBilinear);

// The triangle list of BM_ClipAndScan: 1000 triangles, a third of them
// crossing the right edge of the 640 x 480 viewport.
void BM_MesaTriangles(benchmark::State& state) {
    CoreContext c;
    if (!c.Ok()) {
        state.SkipWithError("no core 4.5 context from OSMesa");
        return;
    }
    const GLuint p = Program({{GL_VERTEX_SHADER, kPassVertex}, {GL_FRAGMENT_SHADER, R"(#version 450 core
out vec4 o;
void main() { o = vec4(1.0); })"}});
    if (p == 0) {
        state.SkipWithError("triangle program did not link");
        return;
    }
    glUseProgram(p);
    std::vector<float> v(3000 * 4);
    for (int i = 0; i < 3000; ++i) {
        const int tri = i / 3, corner = i % 3;
        // The same positions as in BM_ClipAndScan, so both process equal geometry. Triangle 7,
        // corner 1: x = -0.05 + 0.0091 + 0.1 = 0.0591, y = 0.6 - 0.7 = -0.1.
        const float x0 = float(tri % 3) * 0.9f - 0.95f + 0.0013f * float(tri % 17), y0 = float(tri % 5) * 0.3f - 0.7f;
        const float pos[4] = {x0 + (corner == 1 ? 0.1f : 0), y0 + (corner == 2 ? 0.13f : 0), 0.5f, 1};
        memcpy(&v[size_t(i) * 4], pos, 16);
    }
    GLuint vao, vbo;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * 4), v.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    // Set explicitly because the texture benchmark leaves a 64 x 64 viewport in the shared
    // context.
    glViewport(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        glDrawArrays(GL_TRIANGLES, 0, 3000);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(p);
}
BENCHMARK(BM_MesaTriangles);

}  // namespace
