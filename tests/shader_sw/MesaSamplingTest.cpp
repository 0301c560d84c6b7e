// CPU sampling against Mesa (llvmpipe through OSMesa, core 4.5): textureLod
// of an RGBA32F texture with four levels at dyadic coordinates, in the five
// address modes, with point and linear filters and both mip filters, equals
// the explicit-level sample of the CPU bindings: bit for bit with point
// filters and the nearest level, within 2^-21 of the value when texels are
// blended.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <array>
#include <utility>
#include <vector>

#include "shader/sw/CpuTexture.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "testbed/sm4/HostTexture.h"
#include "tests/OSMesaContext.h"

namespace {

// The three sizes are tied to other code: 8 halved three times gives levels of 8, 4, 2 and 1
// texels, and kBatch is the width of the render target, the number of vec4 uploaded per draw and
// the length of q in the fragment shader, where 64 is written out by hand.
constexpr int kSize = 8, kLevels = 4, kBatch = 64;

// Texel (x, y) of level l, component k: small dyadic values.
float TexelValue(int l, int x, int y, int k) { return float(l) + x / 8.0f + y / 64.0f + k / 4.0f; }

// Vertices 0, 1 and 2 land on (-1, -1), (3, -1) and (-1, 3), one triangle that covers the whole
// viewport without any vertex buffer.
const char* kVertex = R"(#version 450 core
void main() {
    gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);
})";
// Each pixel answers one query: pixel i has its centre at x = i + 0.5, which int() truncates to i.
const char* kFragment = R"(#version 450 core
uniform sampler2D t;
uniform vec4 q[64];
out vec4 o;
void main() {
    vec4 a = q[int(gl_FragCoord.x)];
    o = textureLod(t, a.xy, a.z);
})";

// The GL context, program and texture are built once for the suite and stay bound, while the CPU
// texture and its bindings are filled anew for each test. The tests change sampler parameters on
// the bound GL texture, and those persist into the next test.
class MesaSampling : public shadertest::WithAllocator {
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
        // An early return here or after the link leaves s_ready false, and SetUp then skips each
        // test.
        if (!s_ctx.Create(attribs) || !s_ctx.MakeCurrent(s_pixels, GL_UNSIGNED_BYTE, kBatch, 1)) return;
        s_program = glCreateProgram();
        for (auto [type, src] : {std::pair{GL_VERTEX_SHADER, kVertex}, std::pair{GL_FRAGMENT_SHADER, kFragment}}) {
            const GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &src, nullptr);
            glCompileShader(s);
            glAttachShader(s_program, s);
            glDeleteShader(s);
        }
        glLinkProgram(s_program);
        GLint ok = 0;
        glGetProgramiv(s_program, GL_LINK_STATUS, &ok);
        if (!ok) return;
        glUseProgram(s_program);
        GLuint vao, fbo, target;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        // A float target keeps the sampled values unrounded and unclamped; they go above 1 and are
        // compared bit for bit in part of the test.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kBatch, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        glGenTextures(1, &s_texture);
        glActiveTexture(GL_TEXTURE0);
        // This replaces the render target's texture on unit 0 and stays bound, so later
        // glTexParameter calls reach s_texture without another bind.
        glBindTexture(GL_TEXTURE_2D, s_texture);
        for (int l = 0; l < kLevels; ++l) {
            const int n = kSize >> l;
            std::vector<float> data(size_t(n) * n * 4);
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    for (int k = 0; k < 4; ++k) data[(size_t(y) * n + x) * 4 + k] = TexelValue(l, x, y, k);
            glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA32F, n, n, 0, GL_RGBA, GL_FLOAT, data.data());
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, kLevels - 1);
        // Needs the program to be current, as glUseProgram above has made it; the uniform upload
        // in MesaSamples relies on the same.
        glUniform1i(glGetUniformLocation(s_program, "t"), 0);
        glViewport(0, 0, kBatch, 1);
        s_ready = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
    }
    static void TearDownTestSuite() { s_ctx.Reset(); }
    void SetUp() override {
        WithAllocator::SetUp();
        if (!s_ready) GTEST_SKIP() << "no core 4.5 context from OSMesa";
        // The same TexelValue fills both textures, so a mismatch comes from the sampling and not
        // from the data.
        for (int l = 0; l < kLevels; ++l)
            for (int y = 0; y < (kSize >> l); ++y)
                for (int x = 0; x < (kSize >> l); ++x)
                    for (int k = 0; k < 4; ++k) tex.SetF(0, l, x, y, 0, k, TexelValue(l, x, y, k));
        bindings.Reset();
        bindings.SetResource(0, &tex);
        bindings.DeclareResource(0, 3);
    }
    void TearDown() override {
        bindings.ReleaseMappings();
        WithAllocator::TearDown();
    }

    // Mesa's samples of up to 64 (u, v, lod) queries.
    std::vector<float> MesaSamples(const std::vector<std::array<float, 3>>& qs) {
        // Slots beyond the given queries stay zero and sample (0, 0) at level 0. A query fills x,
        // y and z of its slot, and the caller must pass no more than kBatch of them or the copy
        // runs past the end.
        std::vector<float> q(kBatch * 4, 0.0f);
        for (size_t i = 0; i < qs.size(); ++i) memcpy(&q[i * 4], qs[i].data(), 12);
        glUniform4fv(glGetUniformLocation(s_program, "q"), kBatch, q.data());
        glDrawArrays(GL_TRIANGLES, 0, 3);
        std::vector<float> out(kBatch * 4);
        // The sample of query i comes back in out[4 * i] to out[4 * i + 3].
        glReadPixels(0, 0, kBatch, 1, GL_RGBA, GL_FLOAT, out.data());
        return out;
    }

    static mesapeer::MesaContext s_ctx;
    static GLuint s_program, s_texture;
    static bool s_ready;
    static unsigned char s_pixels[kBatch * 4];
    // Declared before bindings, hence destroyed after it, so the pointer handed to SetResource
    // outlives its holder.
    swtest::HostTexture tex{22, 4, kSize, kSize, 1, kLevels};
    CpuTextureBindings bindings;
};
mesapeer::MesaContext MesaSampling::s_ctx;
GLuint MesaSampling::s_program = 0, MesaSampling::s_texture = 0;
bool MesaSampling::s_ready = false;
unsigned char MesaSampling::s_pixels[kBatch * 4];

TEST_F(MesaSampling, ExplicitLevelSamplesMatch) {
    // One address mode in both forms: the code packed into the CPU sampler state and the GL wrap
    // parameter.
    struct Mode {
        MUINT32 code;
        GLenum gl;
    };
    const Mode modes[] = {{1, GL_REPEAT},
                          {2, GL_MIRRORED_REPEAT},
                          {3, GL_CLAMP_TO_EDGE},
                          {4, GL_CLAMP_TO_BORDER},
                          {5, GL_MIRROR_CLAMP_TO_EDGE}};
    const float border[4] = {0.5f, 0.25f, 2.0f, 4.0f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    // Coordinates k/32 + 1/512 from -1.25 to 2.25 (quarter texels at level
    // 0, moved off the texel edges) and levels of detail that never fall on
    // a half for the nearest level. On a texel edge inside a mirrored period
    // GL mirrors the coordinate before it takes the texel; the CPU sampling
    // mirrors the texel (a named row below).
    std::vector<std::array<float, 3>> queries;
    // With the nearest level, 0.25 picks level 0 and 1.75 picks level 2; -1 and 5 lie outside the
    // chain and clamp to levels 0 and 3.
    const float lods[] = {0, 1, 2, 3, 0.25f, 1.75f, -1, 5};
    for (int i = 0; i < kBatch; ++i) {
        // 113 is prime, so the 64 values of u are all different, and so are those of v. For i = 1,
        // u = (37 - 40) / 32 + 1/512 = -0.091796875 and v = (53 - 40) / 32 + 1/512 = 0.408203125,
        // both exact in a float.
        const float u = float((i * 37) % 113 - 40) / 32.0f + 1.0f / 512,
                    v = float((i * 53) % 113 - 40) / 32.0f + 1.0f / 512;
        queries.push_back({u, v, lods[i % 8]});
    }
    int compared = 0;
    for (const Mode& m : modes)
        for (MUINT32 filter : {1u, 2u})
            for (MUINT32 mip : {1u, 2u}) {
                SCOPED_TRACE(::testing::Message() << "mode " << m.code << " filter " << filter << " mip " << mip);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, m.gl);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, m.gl);
                // GL uses the magnification filter at a level of detail of 0 or less and the
                // minification filter above it, so both must carry the same texel filter for the
                // queries to agree.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter == 1 ? GL_NEAREST : GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                                filter == 1 ? (mip == 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_LINEAR)
                                            : (mip == 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR));
                MUINT32 state[8];
                // The filter sits at bits 0 and 4, the mip filter at bit 8 and the address mode at
                // bits 10, 13 and 16. Mode 3 with filter 2 and mip 1 gives 0x36D22.
                state[0] = filter | filter << 4 | mip << 8 | m.code << 10 | m.code << 13 | m.code << 16;
                float f[3] = {0.0f, 0.0f, 1000.0f};
                memcpy(&state[1], f, 12);
                memcpy(&state[4], border, 16);
                bindings.SetSampler(0, state);
                const std::vector<float> mesa = MesaSamples(queries);
                ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
                for (size_t i = 0; i < queries.size(); ++i) {
                    // The block takes u and v in a[0] and the level of detail in the last
                    // component of a[3]; SampleL leaves the result in a[8]. A zeroed block per
                    // query keeps an earlier result from being read again.
                    CpuOperandBlock b{};
                    memcpy(&b.a[0].v[0], &queries[i][0], 4);
                    memcpy(&b.a[0].v[1], &queries[i][1], 4);
                    memcpy(&b.a[3].v[3], &queries[i][2], 4);
                    bindings.SampleL(b);
                    for (int k = 0; k < 4; ++k) {
                        float got;
                        memcpy(&got, &b.a[8].v[k], 4);
                        const float want = mesa[i * 4 + k];
                        // Exact means that no texels are blended: a point filter, and either the
                        // nearest level or a level of detail that is whole or clamped to an end of
                        // the chain. With mip 2, 1.75 mixes levels 1 and 2 and takes the tolerance
                        // instead.
                        const bool exact = filter == 1 && (mip == 1 || queries[i][2] == floorf(queries[i][2]) ||
                                                           queries[i][2] >= kLevels - 1 || queries[i][2] <= 0);
                        if (exact) {
                            EXPECT_EQ(got, want) << "query " << i << " component " << k;
                        } else {
                            // The tolerance is 2^-21 up to magnitude 1 and grows with the value
                            // beyond it; a border component of 4 allows 2^-19.
                            EXPECT_NEAR(got, want, ldexpf(fmaxf(1.0f, fabsf(want)), -21))
                                << "query " << i << " component " << k;
                        }
                        ++compared;
                    }
                }
            }
    // 5120 comparisons, which shows that no mode, filter or query dropped out of the loops.
    EXPECT_EQ(compared, 5 * 2 * 2 * kBatch * 4);
}

// The named row: a point sample at v = 1.625 (texel 13.0 of 8, in the
// mirrored second period) reads row 2 here (texel 13 mirrored) and row 3 in
// GL (coordinate 1.625 mirrored to 0.375, texel 3.0).
TEST_F(MesaSampling, MirrorOnATexelEdge) {
    // All four parameters are set again because the texture keeps whatever the test before it
    // left.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    const std::vector<float> mesa = MesaSamples({{0.1875f, 1.625f, 0.0f}});
    // u = 0.1875 is texel 1.5, the middle of column 1, so only the row is in question: row 3 reads
    // 1/8 + 3/64 = 0.171875.
    EXPECT_EQ(mesa[0], TexelValue(0, 1, 3, 0));
    // Packed as in the test above, with point filters, the nearest level and mode 2; 0x447A0000 is
    // the bit pattern of 1000.0f, the same fourth word as there.
    MUINT32 state[8] = {1 | 1 << 4 | 1 << 8 | 2 << 10 | 2 << 13 | 2 << 16, 0, 0, 0x447A0000u, 0, 0, 0, 0};
    bindings.SetSampler(0, state);
    // Zeroing also sets the level of detail to 0, matching the GL query.
    CpuOperandBlock b{};
    const float uv[2] = {0.1875f, 1.625f};
    memcpy(b.a[0].v, uv, 8);
    bindings.SampleL(b);
    float got;
    memcpy(&got, &b.a[8].v[0], 4);
    // The second period holds texels 8 to 15, so texel 13 mirrors to 15 - 13 = 2 and the value is
    // 1/8 + 2/64 = 0.15625.
    EXPECT_EQ(got, TexelValue(0, 1, 2, 0));
}

}  // namespace
